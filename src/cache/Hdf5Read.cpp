#include "cache/Hdf5Read.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include <ImathColor.h>
#include <ImathMatrix.h>
#include <ImathVec.h>

#include "cache/CacheError.h"

namespace HX::internal {

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Opens the dataset `name` after checking that it exists and is a dataset.
H5::DataSet openDataSet(const H5::Group& location, const std::string& name) {
    if (!location.nameExists(name) || location.childObjType(name) != H5O_TYPE_DATASET) {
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

// Checks that a text or int value holds exactly one element, so that reading it into a single
// value cannot write past that value.
void requireSingleValue(const H5::DataSpace& space, const std::string& name) {
    if (space.getSimpleExtentNpoints() != 1) {
        throw CacheError(quoted(name) + " holds " + std::to_string(space.getSimpleExtentNpoints()) +
                         " values where one is expected");
    }
}

// Reads a one-element string held by an attribute or a dataset with its own string type:
// a variable-length string arrives as a library-allocated pointer, a fixed-length one as
// exactly its storage size in bytes. Either way the text ends at the first zero byte.
template <typename Holder, typename ReadInto>
std::string readString(const Holder& holder, const std::string& name, ReadInto readInto) {
    requireSingleValue(holder.getSpace(), name);
    const H5::StrType type = holder.getStrType();
    if (type.isVariableStr()) {
        char* text = nullptr;
        readInto(type, &text);
        const std::unique_ptr<char, decltype(&H5free_memory)> owner(text, &H5free_memory);
        return text ? std::string(text) : std::string();
    }
    std::string bytes(type.getSize(), '\0');
    readInto(type, bytes.data());
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

bool hasGroup(const H5::Group& location, const std::string& name) {
    return location.nameExists(name) && location.childObjType(name) == H5O_TYPE_GROUP;
}

std::optional<int> readOptionalInt(const H5::H5Object& location, const char* name) {
    if (!location.attrExists(name)) {
        return std::nullopt;
    }
    const H5::Attribute attribute = location.openAttribute(name);
    requireSingleValue(attribute.getSpace(), name);
    if (attribute.getTypeClass() != H5T_INTEGER && attribute.getTypeClass() != H5T_FLOAT) {
        throw CacheError(quoted(name) + " is not a number");
    }
    int value = 0;
    attribute.read(H5::PredType::NATIVE_INT, &value);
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
    if (!location.attrExists(name)) {
        return std::nullopt;
    }
    const H5::Attribute attribute = location.openAttribute(name);
    return readString(attribute, name,
                      [&](const H5::StrType& type, void* buffer) { attribute.read(type, buffer); });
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
    return readString(dataSet, name,
                      [&](const H5::StrType& type, void* buffer) { dataSet.read(buffer, type); });
}

std::vector<float> readSampleTimes(const H5::Group& location, const char* name) {
    const H5::DataSet dataSet = openDataSet(location, name);
    requireNumeric(dataSet, name);
    std::vector<float> times(oneDimensionalLength(dataSet.getSpace(), name));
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
    values.resize(entries / kComponents);
    dataSet.read(values.data(), CacheLayout::nativeComponentType<T>());
}

template void readSample(const H5::Group&, const std::string&, std::vector<std::int32_t>&);
template void readSample(const H5::Group&, const std::string&, std::vector<float>&);
template void readSample(const H5::Group&, const std::string&, std::vector<Imath::V3f>&);
template void readSample(const H5::Group&, const std::string&, std::vector<Imath::M44f>&);
template void readSample(const H5::Group&, const std::string&, std::vector<Imath::C3f>&);

}  // namespace HX::internal
