#include "image/ExrHeaderSizes.h"

#include <optional>

#include <ImfVersion.h>

namespace HX {

namespace {

/// The longest attribute or type name a file may hold, its end byte included.
constexpr std::size_t kLongestName = 256;

/// A little-endian 32-bit integer, or nothing where the file ends first.
std::optional<std::int32_t> readInt32(std::istream& file) {
    unsigned char bytes[4];
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof(bytes))) {
        return std::nullopt;
    }
    const std::uint32_t value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

/// A name up to its end byte, or nothing where the file or the longest name ends first.
std::optional<std::string> readName(std::istream& file) {
    std::string name;
    for (char c = 0; file.get(c);) {
        if (c == '\0') {
            return name;
        }
        if (name.size() + 1 == kLongestName) {
            return std::nullopt;
        }
        name += c;
    }
    return std::nullopt;
}

/// The outcome of walking one header's attribute list.
enum class Walk { Ended, Empty, LeftToLibrary, Refused };

/// Walks one attribute list; on a refusal `problem` says why.
Walk walkHeader(std::istream& file, std::uint64_t fileSize, std::string& problem) {
    for (bool first = true;; first = false) {
        const std::optional<std::string> name = readName(file);
        if (!name) {
            return Walk::LeftToLibrary;
        }
        if (name->empty()) {
            return first ? Walk::Empty : Walk::Ended;
        }
        const std::optional<std::string> type = readName(file);
        const std::optional<std::int32_t> size = type ? readInt32(file) : std::nullopt;
        if (!size) {
            return Walk::LeftToLibrary;
        }
        const std::uint64_t left = fileSize - std::uint64_t(file.tellg());
        if (*size < 0 || std::uint64_t(*size) > left) {
            problem = "the header attribute \"" + *name + "\" declares " + std::to_string(*size) +
                      " bytes, where " + std::to_string(left) + " are left in the file";
            return Walk::Refused;
        }
        file.seekg(*size, std::ios::cur);
    }
}

}  // namespace

std::string checkExrHeaderSizes(std::istream& file, std::uint64_t fileSize) {
    const std::optional<std::int32_t> magic = readInt32(file);
    const std::optional<std::int32_t> version = magic ? readInt32(file) : std::nullopt;
    if (!version || *magic != Imf::MAGIC) {
        return {};
    }
    std::string problem;
    for (;;) {
        const Walk walk = walkHeader(file, fileSize, problem);
        // A single-part file has one header; a multi-part one ends with an empty header.
        if (walk != Walk::Ended || !Imf::isMultiPart(*version)) {
            return problem;
        }
    }
}

}  // namespace HX
