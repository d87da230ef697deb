#include "cache/FilterPipelineCheck.h"

#include <cstdint>

#include "cache/HdfFileBytes.h"
#include "cache/MessageCursor.h"

namespace HX::internal {

namespace {

/// The library keeps at most this many filters in a pipeline.
constexpr unsigned kMostFilters = 32;
/// Filters numbered below this are the library's own; from the second version on they are
/// stored without a name.
constexpr std::uint64_t kFirstNamedFilter = 256;

const std::string kCutShort = "a filter runs past the end of the message";

/// Walks one filter's description: its number, the length of its name, its flags, the number
/// of its parameters, the name and the parameters.
std::string walkFilter(MessageCursor& cursor, unsigned version) {
    const unsigned char* number = cursor.take(2);
    if (number == nullptr) {
        return kCutShort;
    }
    const bool named = version == 1 || readUnsigned(number, 2) >= kFirstNamedFilter;
    const unsigned char* nameLength = named ? cursor.take(2) : nullptr;
    const unsigned char* counts = cursor.take(4);  // flags and the number of parameters
    if ((named && nameLength == nullptr) || counts == nullptr) {
        return kCutShort;
    }
    const std::uint64_t nameBytes = named ? readUnsigned(nameLength, 2) : 0;
    if (nameBytes != 0 && !cursor.textLength(nameBytes)) {
        return "a filter name has no end within its " + std::to_string(nameBytes) + " bytes";
    }
    // Parameters are 4 bytes each, padded to an even count in the first version.
    const std::uint64_t parameters = readUnsigned(counts + 2, 2);
    const std::uint64_t parameterBytes = 4 * (version == 1 ? (parameters + 1) / 2 * 2 : parameters);
    return cursor.take(nameBytes) && cursor.take(parameterBytes) ? std::string() : kCutShort;
}

}  // namespace

std::string checkFilterPipeline(const unsigned char* data, std::size_t size) {
    MessageCursor cursor(data, size);
    const unsigned char* header = cursor.take(2);
    if (header == nullptr) {
        return "the message is cut short";
    }
    const unsigned version = header[0];
    const unsigned filters = header[1];
    if (version != 1 && version != 2) {
        return "the message has the unknown version " + std::to_string(version);
    }
    if (filters > kMostFilters) {
        return "the message lists " + std::to_string(filters) + " filters, more than " +
               std::to_string(kMostFilters);
    }
    if (version == 1 && !cursor.take(6)) {  // reserved
        return "the message is cut short";
    }
    for (unsigned filter = 0; filter < filters; ++filter) {
        if (std::string problem = walkFilter(cursor, version); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace HX::internal
