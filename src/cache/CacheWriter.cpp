/*
 * Writes a GeoContainer into an HDF5 cache file without ever leaving a half-written file at the
 * destination. writeCacheFile checks the destination, creates an empty, uniquely named partial
 * file beside it and runs writeContents inside an Hdf5Session. On success it renames the partial
 * file over the destination; on any failure it removes it. writeContents, writeObject and
 * writeAttribute each wrap their work in internal::reportCacheFailures with a context naming the
 * destination, object and attribute, and a false from an inner level stops the outer loop.
 */
#include "cache/CacheWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <H5Cpp.h>

#include "cache/Base64.h"
#include "cache/CacheError.h"
#include "cache/CacheLayout.h"
#include "cache/Hdf5Session.h"
#include "geo/Attribute.h"
#include "geo/Log.h"

namespace HX {

namespace {

using namespace CacheLayout;

// A fixed-length string type exactly as long as the text (HDF5 has no zero-length strings,
// so an empty text is stored as one zero byte, which reads back as the empty text).
H5::StrType fixedStringType(const std::string& text) {
    // The length is at least one byte, so "" gets a 1-byte type, while "abc" gets exactly 3 bytes
    // with no terminator.
    H5::StrType type(H5::PredType::C_S1, std::max<std::size_t>(1, text.size()));
    type.setStrpad(H5T_STR_NULLPAD);
    return type;
}

std::string paddedTo(const H5::StrType& type, const std::string& text) {
    std::string bytes = text;
    // The size only changes for empty text: "" grows to "\0", so the write reads exactly getSize()
    // bytes from a buffer that holds them.
    bytes.resize(type.getSize(), '\0');
    return bytes;
}

void writeText(const H5::H5Object& location, const char* name, const std::string& text) {
    const H5::StrType type = fixedStringType(text);
    location.createAttribute(name, type, H5::DataSpace(H5S_SCALAR))
        .write(type, paddedTo(type, text).data());
}

void writeTextDataset(const H5::Group& location, const char* name, const std::string& text) {
    const H5::StrType type = fixedStringType(text);
    location.createDataSet(name, type, H5::DataSpace(H5S_SCALAR))
        .write(paddedTo(type, text).data(), type);
}

// The integer is always stored as a little-endian 32-bit value, and the library converts it from
// the host's native int.
void writeInt(const H5::H5Object& location, const char* name, int value) {
    location.createAttribute(name, H5::PredType::STD_I32LE, H5::DataSpace(H5S_SCALAR))
        .write(H5::PredType::NATIVE_INT, &value);
}

// A one-dimensional dataset of `length` scalars read from `data`.
void writeArray(const H5::Group& location, const std::string& name, const void* data,
                hsize_t length, const H5::PredType& storedType, const H5::PredType& memoryType) {
    const H5::DataSpace space(1, &length);
    location.createDataSet(name, storedType, space).write(data, memoryType);
}

template <typename T>
void writeSamples(const H5::Group& group, const Attribute<T>& attribute) {
    // Sample times go into one float dataset, and each time index k gets its own dataset named by
    // sampleName(k).
    const std::vector<float> times = attribute.sampleTimes();
    writeArray(group, kSampleTimes, times.data(), times.size(), H5::PredType::IEEE_F32LE,
               H5::PredType::NATIVE_FLOAT);
    for (std::size_t k = 0; k < times.size(); ++k) {
        // Every time is a stored key, so this returns the stored sample.
        const std::vector<T>& values = attribute.valuesAt(times[k]);
        // The length counts scalars, not values: 10 values of a 3-component type give 30 scalars.
        writeArray(group, sampleName(k), values.data(),
                   values.size() * AttributeTraits<T>::kComponents, storedComponentType<T>(),
                   nativeComponentType<T>());
    }
}

bool writeAttribute(const H5::Group& objectGroup, const std::string& context,
                    const std::string& name, const AttributeBase& attribute) {
    return internal::reportCacheFailures(context + ", attribute \"" + name + "\"", [&] {
        const H5::Group group = objectGroup.createGroup(name);
        writeInt(group, kType, attribute.type());
        writeInt(group, kTemporalType, attribute.temporalType());
        writeInt(group, kFlags, attribute.flags());
        // The reference dynamic_cast throws std::bad_cast if the attribute's object is not an
        // Attribute<T> for the tag its type() selects.
        const bool known = dispatchAttributeType(attribute.type(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            writeSamples(group, dynamic_cast<const Attribute<T>&>(attribute));
        });
        // The attribute's group already exists at this point; the error still fails the whole
        // write, so the partial file is removed.
        if (!known) {
            throw internal::CacheError("unknown element type " + std::to_string(attribute.type()));
        }
        return true;
    });
}

// The attributes in name order, so that the same container always gives the same file.
std::map<std::string, const AttributeBase*> attributesByName(const GeoObject& object) {
    std::map<std::string, const AttributeBase*> sorted;
    for (const auto& [name, attribute] : object.attributes()) {
        // If a name repeats, emplace keeps the first attribute under that name.
        sorted.emplace(name, attribute.get());
    }
    return sorted;
}

// HDF5 link names cannot be empty, and "/" separates path components.
bool isStorableName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos;
}

bool writeObject(const H5::Group& geo, const std::string& path, const GeoObject& object) {
    const std::string context = path + ": object \"" + object.name() + "\"";
    return internal::reportCacheFailures(context, [&] {
        // The name is checked before createGroup, so the library never sees an empty or
        // "/"-holding name.
        if (!isStorableName(object.name())) {
            throw internal::CacheError("the name cannot be stored (empty or holding \"/\")");
        }
        const H5::Group group = geo.createGroup(object.name());
        writeInt(group, kType, object.type());
        writeText(group, kUuid, object.identifier());
        writeText(group, kMetaData, base64Encode(printXml(object.metaData())));
        for (const auto& [name, attribute] : attributesByName(object)) {
            if (!isStorableName(name)) {
                throw internal::CacheError("the attribute name \"" + name +
                                           "\" cannot be stored (empty or holding \"/\")");
            }
            // A failed attribute leaves the remaining attributes unwritten, and the false
            // propagates up to writeContents.
            if (!writeAttribute(group, context, name, *attribute)) {
                return false;
            }
        }
        return true;
    });
}

H5::H5File createFile(const std::string& filePath) {
    try {
        // H5F_ACC_TRUNC is needed because mkstemp has already created the file; an exclusive
        // create would fail on it.
        return H5::H5File(filePath, H5F_ACC_TRUNC);
    } catch (const H5::Exception&) {
        throw internal::CacheError("the file " + filePath + " cannot be created");
    }
}

bool writeContents(const std::string& filePath, const std::string& path,
                   const GeoContainer& container) {
    // The context is the destination path, not the partial file's name, so every message names the
    // file the caller asked for.
    return internal::reportCacheFailures(path, [&] {
        const H5::H5File file = createFile(filePath);
        const H5::Group geo = file.createGroup(kGeoGroup);
        writeInt(geo, kIoVersion, kNewestIoVersion);
        writeText(geo, kUuid, container.identifier());
        writeTextDataset(geo, kNodeProperties, base64Encode(printXml(container.properties())));
        // Objects are written in the container's own order, which is the order a reader gets them
        // back.
        for (const auto& object : container.objects()) {
            if (!writeObject(geo, path, *object)) {
                return false;
            }
        }
        return true;
    });
}

// Creates an empty file of a new name beside `path`, with the permissions any new file of
// this process gets, and returns its name ("" on failure). A name of its own per run keeps
// two runs writing the same output from sharing, and deleting, one temporary file.
std::string createPartialFile(const std::string& path) {
    // mkstemp replaces the six X characters in place, giving a name like "out.h5.partial-a1B2c3",
    // and opens the file with mode 0600.
    std::string pattern = path + ".partial-XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        return "";
    }
    // The umask can only be read by setting it, so it is restored at once. With a mask of 022,
    // fchmod gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    ::close(descriptor);
    return pattern;
}

}  // namespace

bool writeCacheFile(const std::string& path, const GeoContainer& container) {
    std::error_code status;
    // The error_code overloads do not throw; if exists() itself fails, it returns false and the
    // write goes ahead.
    if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
        logError(path + ": exists and is not a regular file (a folder, fifo or device)");
        return false;
    }
    // Keeping the partial file in the destination's directory keeps it on the same filesystem,
    // which rename requires.
    const std::string partialPath = createPartialFile(path);
    if (partialPath.empty()) {
        logError(path + ": cannot create a temporary file beside it (" + std::strerror(errno) +
                 ")");
        return false;
    }
    bool written = false;
    {
        // The braces end the session before the rename or removal of the finished file.
        internal::Hdf5Session session;
        written = writeContents(partialPath, path, container);
    }
    std::error_code error;
    if (written) {
        // On POSIX, rename replaces an existing destination in one step, so readers see either the
        // old file or the complete new one.
        std::filesystem::rename(partialPath, path, error);
        if (!error) {
            return true;
        }
        logError(path + ": the written file could not be moved into place (" + error.message() +
                 ")");
    }
    // This is reached after a failed write or a failed rename, and it removes the partial file;
    // any error from the removal is ignored.
    std::filesystem::remove(partialPath, error);
    return false;
}

}  // namespace HX
