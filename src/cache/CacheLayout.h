#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <H5Cpp.h>

#include "geo/AttributeType.h"

/// The names and on-disk types of the HDF5 cache file layout, shared by the reader and the
/// writer so that the two can never disagree on a spelling.
namespace HX::CacheLayout {

/// The group holding the container and its objects.
constexpr const char* kGeoGroup = "geo";
/// The optional second set of objects.
constexpr const char* kPreviewGroup = "preview";

/// Int attribute of the container group: the format version.
constexpr const char* kIoVersion = "io_version";
/// The newest format version this code reads, and the one it writes.
constexpr int kNewestIoVersion = 2;

/// Text attribute of the container and object groups: the identifier.
constexpr const char* kUuid = "uuid";
/// Scalar text dataset of the container group: the Base64 properties document.
constexpr const char* kNodeProperties = "node_properties";

/// Int attribute of object groups (object type) and attribute groups (element type).
constexpr const char* kType = "type";
/// Text attribute of object groups: the Base64 meta-data document.
constexpr const char* kMetaData = "meta_data";

/// Optional Int attributes of attribute groups.
constexpr const char* kTemporalType = "temporal_type";
constexpr const char* kFlags = "flags";
constexpr const char* kCount = "count";

/// One-dimensional float dataset of attribute groups: the time of each sample.
constexpr const char* kSampleTimes = "sample_times";

/// The dataset holding sample `index`: "smp0", "smp1", ..., "smp10" (no padding).
inline std::string sampleName(std::size_t index) {
    return "smp" + std::to_string(index);
}

/// The in-memory HDF5 type of one component of element type T: samples of Int attributes
/// are ints, every other element type is a run of floats.
template <typename T>
const H5::PredType& nativeComponentType() {
    return AttributeTraits<T>::kCode == Int ? H5::PredType::NATIVE_INT : H5::PredType::NATIVE_FLOAT;
}

/// The file type the writer stores components of element type T in.
template <typename T>
const H5::PredType& storedComponentType() {
    return AttributeTraits<T>::kCode == Int ? H5::PredType::STD_I32LE : H5::PredType::IEEE_F32LE;
}

}  // namespace HX::CacheLayout
