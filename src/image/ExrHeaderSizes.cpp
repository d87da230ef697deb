#include "image/ExrHeaderSizes.h"

#include <algorithm>
#include <iterator>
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

/// Value types the library reads as a fixed number of bytes, whatever size the file declares.
struct FixedType {
    const char* name;
    std::uint64_t bytes;
};
constexpr FixedType kFixedTypes[] = {
    {"box2f", 16},
    {"box2i", 16},
    {"chromaticities", 32},
    {"compression", 1},
    {"deepImageState", 1},
    {"double", 8},
    {"envmap", 1},
    {"float", 4},
    {"int", 4},
    {"keycode", 28},
    {"lineOrder", 1},
    {"m33d", 72},
    {"m33f", 36},
    {"m44d", 128},
    {"m44f", 64},
    {"rational", 8},
    {"tiledesc", 9},
    {"timecode", 8},
    {"v2d", 16},
    {"v2f", 8},
    {"v2i", 8},
    {"v3d", 24},
    {"v3f", 12},
    {"v3i", 12},
};

/// The bytes the library reads for one attribute value, or why the value is refused.
struct ValueRead {
    std::uint64_t bytes = 0;
    std::string problem;
};

ValueRead sizeMismatch(std::uint64_t declared, std::uint64_t read, const std::string& what) {
    return {read, "declares " + std::to_string(declared) + " bytes for " + what + " of " +
                      std::to_string(read) + " bytes"};
}

/// A channel list runs on to its empty name, each channel a name and 16 bytes of description.
ValueRead readChannelList(std::istream& file, std::uint64_t size) {
    const std::streamoff start = file.tellg();
    for (;;) {
        const std::optional<std::string> name = readName(file);
        const std::uint64_t read =
            std::uint64_t(file.tellg() - start) + (name && !name->empty() ? 16 : 0);
        if (!name || read > size) {
            return {size, "declares " + std::to_string(size) +
                              " bytes for a channel list that runs on past them"};
        }
        if (name->empty()) {
            return read == size ? ValueRead{size, {}} : sizeMismatch(size, read, "a channel list");
        }
        file.seekg(16, std::ios::cur);
    }
}

/// A preview is its width and height, then four bytes a pixel.
ValueRead readPreview(std::istream& file, std::uint64_t size) {
    const std::optional<std::int32_t> width = size >= 8 ? readInt32(file) : std::nullopt;
    const std::optional<std::int32_t> height = width ? readInt32(file) : std::nullopt;
    if (!height || *width < 0 || *height < 0) {
        return {size, "declares " + std::to_string(size) + " bytes for a preview without a size"};
    }
    const std::uint64_t read = 8 + 4 * std::uint64_t(*width) * std::uint64_t(*height);
    return read == size ? ValueRead{size, {}} : sizeMismatch(size, read, "a preview");
}

/// A list of texts, each its 32-bit length and its characters, read until the declared size
/// is used up.
ValueRead readTextList(std::istream& file, std::uint64_t size) {
    for (std::uint64_t read = 0; read < size;) {
        const std::optional<std::int32_t> length =
            size - read >= 4 ? readInt32(file) : std::nullopt;
        if (!length || *length < 0 || std::uint64_t(*length) > size - read - 4) {
            return {size, "declares " + std::to_string(size) +
                              " bytes for a list of texts that runs on past them"};
        }
        file.seekg(*length, std::ios::cur);
        read += 4 + std::uint64_t(*length);
    }
    return {size, {}};
}

/// What the library reads for a value of `type` declared as `size` bytes; `file` is at the
/// value. Most types are read by what they hold, not by their declared size, so a walk that
/// skips declared sizes keeps in step with the library only where the two agree.
ValueRead readValue(std::istream& file, const std::string& type, std::uint64_t size) {
    const auto fixed = std::find_if(std::begin(kFixedTypes), std::end(kFixedTypes),
                                    [&type](const FixedType& t) { return type == t.name; });
    if (fixed != std::end(kFixedTypes)) {
        return fixed->bytes == size
                   ? ValueRead{size, {}}
                   : sizeMismatch(size, fixed->bytes, "a value of type \"" + type + "\"");
    }
    if (type == "chlist") {
        return readChannelList(file, size);
    }
    if (type == "preview") {
        return readPreview(file, size);
    }
    if (type == "stringvector") {
        return readTextList(file, size);
    }
    if (type == "floatvector" && size % 4 != 0) {
        return {size, "declares " + std::to_string(size) + " bytes for a list of 4-byte floats"};
    }
    if (type == "idmanifest") {
        // The library reads an 8-byte uncompressed size, then the declared size less 4 bytes.
        return size >= 4 ? ValueRead{size + 4, {}}
                         : ValueRead{size, "declares " + std::to_string(size) +
                                               " bytes for an ID manifest"};
    }
    return {size, {}};  // texts and types the library does not know are read by their size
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
        const std::streamoff valueAt = file.tellg();
        const std::uint64_t left = fileSize - std::uint64_t(valueAt);
        if (*size < 0 || std::uint64_t(*size) > left) {
            problem = "the header attribute \"" + *name + "\" declares " + std::to_string(*size) +
                      " bytes, where " + std::to_string(left) + " are left in the file";
            return Walk::Refused;
        }
        ValueRead value = readValue(file, *type, std::uint64_t(*size));
        if (value.problem.empty() && value.bytes > left) {
            value.problem = "is read as " + std::to_string(value.bytes) + " bytes, where " +
                            std::to_string(left) + " are left in the file";
        }
        if (!value.problem.empty()) {
            problem = "the header attribute \"" + *name + "\" " + value.problem;
            return Walk::Refused;
        }
        file.clear();
        file.seekg(valueAt + std::streamoff(value.bytes));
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
