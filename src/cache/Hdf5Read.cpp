#include "cache/Hdf5Read.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <ImathColor.h>
#include <ImathMatrix.h>
#include <ImathVec.h>

#include "cache/AttributeMessageCheck.h"
#include "cache/CacheError.h"
#include "cache/ChunkedStorageCheck.h"
#include "cache/GlobalHeapCheck.h"
#include "cache/Hdf5Handle.h"
#include "cache/HdfFileBytes.h"
#include "geo/MemoryBudget.h"

namespace HX::internal {

namespace {

/// Fixed-length texts longer than this are refused: no layout text comes near it, and the
/// declared size of a damaged file must not decide an allocation.
constexpr std::size_t kLongestText = std::size_t(1) << 30;
/// The most a filter (deflate at best about 1:1032) can shrink stored data; a dataset
/// declaring more values than this allows for its stored bytes is damaged.
constexpr std::uint64_t kMostCompression = 1100;

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// The path of the object `id` in its file, or "" where it has none.
std::string pathInFile(hid_t id) {
    const ssize_t length = H5Iget_name(id, nullptr, 0);
    if (length <= 0) {
        return "";
    }
    std::string path(std::size_t(length) + 1, '\0');
    H5Iget_name(id, path.data(), path.size());
    path.resize(std::size_t(length));
    return path;
}

// The quoted path of the object `id` in its file, or "an object" where it has none.
std::string objectPath(hid_t id) {
    const std::string path = pathInFile(id);
    return path.empty() ? "an object" : quoted(path);
}

// The path in its file of the object `name` of the group `parent`.
std::string childPath(hid_t parent, const std::string& name) {
    const std::string path = pathInFile(parent);
    return (path.empty() || path.back() != '/' ? path + "/" : path) + name;
}

// The type of the object `name` of `location`, or H5O_TYPE_UNKNOWN when there is none. The
// group's header and the object's are checked from the file's bytes before the library loads
// them.
H5O_type_t childType(const H5::Group& location, const std::string& name) {
    // Looking the name up reads the group's own symbol table first.
    const std::string groupDamage = checkOwnObjectHeader(location.getId());
    if (!groupDamage.empty()) {
        throw CacheError("the group " + objectPath(location.getId()) +
                         " cannot be read: " + groupDamage);
    }
    if (!location.nameExists(name)) {
        return H5O_TYPE_UNKNOWN;
    }
    H5L_info_t link;
    if (H5Lget_info(location.getId(), name.c_str(), &link, H5P_DEFAULT) >= 0 &&
        link.type == H5L_TYPE_HARD) {
        const std::string damage = checkObjectHeader(location.getId(), link.u.address);
        if (!damage.empty()) {
            throw CacheError("the object " + quoted(childPath(location.getId(), name)) +
                             " cannot be read: " + damage);
        }
    }
    return location.childObjType(name);
}

// Opens the dataset `name` after checking that it exists and is a dataset.
H5::DataSet openDataSet(const H5::Group& location, const std::string& name) {
    if (childType(location, name) != H5O_TYPE_DATASET) {
        throw CacheError("the dataset " + quoted(name) + " is missing");
    }
    return location.openDataSet(name);
}

// The number of entries of a one-dimensional dataspace; any other shape is an error.
hsize_t oneDimensionalLength(const H5::DataSpace& space, const std::string& name) {
    const int rank = space.getSimpleExtentType() == H5S_SIMPLE ? space.getSimpleExtentNdims() : 0;
    if (rank != 1) {
        throw CacheError(quoted(name) + " has " + std::to_string(rank) +
                         " dimensions where one is expected");
    }
    hsize_t length = 0;
    space.getSimpleExtentDims(&length);
    return length;
}

// Integers and floats convert to the in-memory types; strings, compounds and the like do not.
void requireNumeric(const H5::DataSet& dataSet, const std::string& name) {
    const H5T_class_t typeClass = dataSet.getTypeClass();
    if (typeClass != H5T_INTEGER && typeClass != H5T_FLOAT) {
        throw CacheError(quoted(name) + " holds neither integers nor floats");
    }
}

// A dataset's storage is checked against the file before the library reads it: its size, which
// the reader compares declared sizes with, is what the file declares too. Stored whole, it must
// lie inside the file; stored in chunks, the chunks are checked against its shape and filters.
void requireStorageInFile(hid_t dataSet, std::uint64_t stored, const std::string& name) {
    const haddr_t offset = H5Dget_offset(dataSet);
    HdfFileBytes::Layout layout;
    if (offset != HADDR_UNDEF && HdfFileBytes::describe(dataSet, layout)) {
        const HdfFileBytes file(layout);
        if (file.isOpen() && !file.holds(offset, stored)) {
            throw CacheError(quoted(name) + " declares " + std::to_string(stored) +
                             " stored bytes past the end of the file");
        }
    }
    const std::string problem = checkChunkedStorage(dataSet);
    if (!problem.empty()) {
        throw CacheError(quoted(name) + " cannot be read: " + problem);
    }
}

// Checks, before anything is allocated, that the `entries` values `dataSet` declares are
// really stored in the file and would fit in memory as `memoryBytes` each. A damaged or
// hostile file may declare billions of values in a few bytes.
void requireStoredAndAffordable(const H5::DataSet& dataSet, hsize_t entries,
                                std::size_t memoryBytes, const std::string& name) {
    if (entries == 0) {
        return;
    }
    const std::uint64_t declared = std::uint64_t(entries) * dataSet.getDataType().getSize();
    const std::uint64_t stored = H5Dget_storage_size(dataSet.getId());
    const Hdf5Handle creation(H5Dget_create_plist(dataSet.getId()), H5Pclose);
    const bool filtered = creation.isValid() && H5Pget_nfilters(creation.get()) > 0;
    if (stored == 0 || (filtered ? declared / kMostCompression > stored : declared > stored)) {
        throw CacheError(quoted(name) + " declares " + std::to_string(entries) +
                         " values but stores only " + std::to_string(stored) + " bytes");
    }
    if (entries > std::numeric_limits<std::size_t>::max() / memoryBytes ||
        !fitsInMemory(std::uint64_t(entries) * memoryBytes)) {
        throw CacheError(quoted(name) + " declares " + std::to_string(entries) +
                         " values, more than the memory available (" +
                         std::to_string(memoryLimit()) + " bytes)");
    }
    requireStorageInFile(dataSet.getId(), stored, name);
}

// Checks that a text or int value holds exactly one element, so that reading it into a single
// value cannot write past that value. The library hands a dataspace's class over as the file
// stores it, which need not be a value of its enumeration: asking whether it is scalar or
// simple reads none.
void requireSingleValue(hid_t space, const std::string& name) {
    const hssize_t points = space < 0 ? -1 : H5Sget_simple_extent_npoints(space);
    if (points != 1) {
        throw CacheError(quoted(name) + " holds " + std::to_string(std::max<hssize_t>(points, 0)) +
                         " values where one is expected");
    }
    if (H5Sis_simple(space) <= 0) {
        throw CacheError(quoted(name) + " has a shape of no known kind");
    }
}

/// Where a one-element value lives: an attribute or a dataset, read through the C API so
/// that its type and size are checked before any byte of it is read.
struct ValueSource {
    hid_t id;
    bool isAttribute;

    hid_t type() const { return isAttribute ? H5Aget_type(id) : H5Dget_type(id); }
    hid_t space() const { return isAttribute ? H5Aget_space(id) : H5Dget_space(id); }
    herr_t read(hid_t memoryType, void* buffer) const {
        return isAttribute ? H5Aread(id, memoryType, buffer)
                           : H5Dread(id, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
    }
};

// A variable-length text keeps a reference to a global heap object, which the library reads
// trusting the heap's sizes; the heap is checked first. An attribute's reference was checked
// with its object header; a dataset's is read from its storage, which can be found from
// outside the library only when it is contiguous.
void requireSoundHeapText(const ValueSource& source, const std::string& name) {
    HdfFileBytes::Layout layout;
    if (source.isAttribute || !HdfFileBytes::describe(source.id, layout)) {
        return;
    }
    HdfFileBytes file(layout);
    GlobalHeapCheck heaps(file);
    const haddr_t offset = H5Dget_offset(source.id);
    HdfFileBytes::Bytes value;
    if (offset == HADDR_UNDEF || !file.read(offset, heaps.storedValueBytes(), value)) {
        throw CacheError(quoted(name) + " keeps its variable-length text where it cannot be read");
    }
    const std::string problem = heaps.checkValues(value.data(), 1, 1);
    if (!problem.empty()) {
        throw CacheError(quoted(name) + " cannot be read: " + problem);
    }
}

// A text dataset must store the bytes its type declares: without them the library reads its
// contiguous storage through a sieve buffer of no size, from a null pointer.
void requireStoredText(const ValueSource& source, hid_t type, const std::string& name) {
    if (source.isAttribute) {
        return;
    }
    const std::uint64_t declared = H5Tget_size(type);
    const std::uint64_t stored = H5Dget_storage_size(source.id);
    if (stored < declared) {
        throw CacheError(quoted(name) + " declares a text of " + std::to_string(declared) +
                         " bytes but stores " + std::to_string(stored));
    }
    requireStorageInFile(source.id, stored, name);
}

void requireRead(herr_t result, const std::string& name) {
    if (result < 0) {
        throw CacheError(quoted(name) + " cannot be read");
    }
}

// Reads a one-element string: a variable-length string arrives as a library-allocated
// pointer, a fixed-length one as exactly its declared size in bytes (checked against a
// bound first). Either way the text ends at the first zero byte.
std::string readString(const ValueSource& source, const std::string& name) {
    const Hdf5Handle space(source.space(), H5Sclose);
    requireSingleValue(space.get(), name);
    const Hdf5Handle type(source.type(), H5Tclose);
    if (!type.isValid() || H5Tget_class(type.get()) != H5T_STRING) {
        throw CacheError(quoted(name) + " is not text");
    }
    requireStoredText(source, type.get(), name);
    if (H5Tis_variable_str(type.get()) > 0) {
        requireSoundHeapText(source, name);
        const Hdf5Handle memoryType(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(memoryType.get(), H5T_VARIABLE);
        H5Tset_cset(memoryType.get(), H5Tget_cset(type.get()));
        char* text = nullptr;
        requireRead(source.read(memoryType.get(), &text), name);
        const std::unique_ptr<char, decltype(&H5free_memory)> owner(text, &H5free_memory);
        return text ? std::string(text) : std::string();
    }
    const std::size_t size = H5Tget_size(type.get());
    if (size == 0 || size > kLongestText || !fitsInMemory(size)) {
        throw CacheError(quoted(name) + " declares a text of " + std::to_string(size) + " bytes");
    }
    std::string bytes(size, '\0');
    requireRead(source.read(type.get(), bytes.data()), name);
    return bytes.substr(0, bytes.find('\0'));
}

// The attribute `name` of `location` opened, or an invalid handle when there is none. Any
// lookup decodes every attribute message of the object's header, so they are checked first.
Hdf5Handle openAttribute(const H5::H5Object& location, const char* name) {
    const std::string damage = checkOwnObjectHeader(location.getId());
    if (!damage.empty()) {
        throw CacheError("the attributes of " + objectPath(location.getId()) +
                         " cannot be read: " + damage);
    }
    const htri_t exists = H5Aexists(location.getId(), name);
    if (exists < 0) {
        throw CacheError("the attribute " + quoted(name) + " cannot be looked up");
    }
    Hdf5Handle attribute(exists > 0 ? H5Aopen(location.getId(), name, H5P_DEFAULT) : -1, H5Aclose);
    if (exists > 0 && !attribute.isValid()) {
        throw CacheError("the attribute " + quoted(name) + " cannot be opened");
    }
    return attribute;
}

}  // namespace

bool hasGroup(const H5::Group& location, const std::string& name) {
    return childType(location, name) == H5O_TYPE_GROUP;
}

std::optional<int> readOptionalInt(const H5::H5Object& location, const char* name) {
    const Hdf5Handle attribute = openAttribute(location, name);
    if (!attribute.isValid()) {
        return std::nullopt;
    }
    const Hdf5Handle space(H5Aget_space(attribute.get()), H5Sclose);
    requireSingleValue(space.get(), name);
    const Hdf5Handle type(H5Aget_type(attribute.get()), H5Tclose);
    const H5T_class_t typeClass = type.isValid() ? H5Tget_class(type.get()) : H5T_NO_CLASS;
    if (typeClass != H5T_INTEGER && typeClass != H5T_FLOAT) {
        throw CacheError(quoted(name) + " is not a number");
    }
    int value = 0;
    requireRead(H5Aread(attribute.get(), H5T_NATIVE_INT, &value), name);
    return value;
}

int readRequiredInt(const H5::H5Object& location, const char* name) {
    const std::optional<int> value = readOptionalInt(location, name);
    if (!value) {
        throw CacheError("the attribute " + quoted(name) + " is missing");
    }
    return *value;
}

std::optional<std::string> readOptionalText(const H5::H5Object& location, const char* name) {
    const Hdf5Handle attribute = openAttribute(location, name);
    if (!attribute.isValid()) {
        return std::nullopt;
    }
    return readString(ValueSource{attribute.get(), true}, name);
}

std::string readRequiredText(const H5::H5Object& location, const char* name) {
    std::optional<std::string> text = readOptionalText(location, name);
    if (!text) {
        throw CacheError("the attribute " + quoted(name) + " is missing");
    }
    return std::move(*text);
}

std::string readTextDataset(const H5::Group& location, const char* name) {
    const H5::DataSet dataSet = openDataSet(location, name);
    return readString(ValueSource{dataSet.getId(), false}, name);
}

std::vector<float> readSampleTimes(const H5::Group& location, const char* name) {
    const H5::DataSet dataSet = openDataSet(location, name);
    requireNumeric(dataSet, name);
    const hsize_t entries = oneDimensionalLength(dataSet.getSpace(), name);
    requireStoredAndAffordable(dataSet, entries, sizeof(float), name);
    std::vector<float> times(entries);
    dataSet.read(times.data(), H5::PredType::NATIVE_FLOAT);
    for (const float time : times) {
        // Sample times become keys of the sample map, which must stay ordered.
        if (!std::isfinite(time)) {
            throw CacheError(quoted(name) + " holds a time that is not a finite number");
        }
    }
    return times;
}

template <typename T>
void readSample(const H5::Group& location, const std::string& name, std::vector<T>& values) {
    constexpr int kComponents = AttributeTraits<T>::kComponents;
    const H5::DataSet dataSet = openDataSet(location, name);
    requireNumeric(dataSet, name);
    const hsize_t entries = oneDimensionalLength(dataSet.getSpace(), name);
    if (entries % kComponents != 0) {
        throw CacheError(quoted(name) + " holds " + std::to_string(entries) +
                         " values, not a whole number of elements of " +
                         std::to_string(kComponents) + " values");
    }
    requireStoredAndAffordable(dataSet, entries, sizeof(T) / kComponents, name);
    values.resize(entries / kComponents);
    dataSet.read(values.data(), CacheLayout::nativeComponentType<T>());
}

template void readSample(const H5::Group&, const std::string&, std::vector<std::int32_t>&);
template void readSample(const H5::Group&, const std::string&, std::vector<float>&);
template void readSample(const H5::Group&, const std::string&, std::vector<Imath::V3f>&);
template void readSample(const H5::Group&, const std::string&, std::vector<Imath::M44f>&);
template void readSample(const H5::Group&, const std::string&, std::vector<Imath::C3f>&);

}  // namespace HX::internal
