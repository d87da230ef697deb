/*
 * Reads one object group of a cache file into a GeoObject: its type, optional identifier, Base64
 * meta-data document, then each child group as an attribute. readCacheObject walks the group's
 * links and passes each subgroup to readAttributeGroup, which reads its "type" code and dispatches
 * to readCacheAttribute of the matching element type. Every step runs inside reportCacheFailures
 * with a context naming the file, object and attribute, so a failure is logged there and returns
 * false, which ends the walk at the first bad attribute.
 */
#include "cache/CacheObjectReader.h"

#include <memory>
#include <vector>

#include "cache/Base64.h"
#include "cache/CacheError.h"
#include "cache/CacheLayout.h"
#include "cache/Hdf5Read.h"
#include "geo/Attribute.h"

namespace HX {

namespace {

using namespace CacheLayout;

std::string objectContext(const H5::Group& parent, const std::string& objectName) {
    return parent.getFileName() + ": object \"" + objectName + "\"";
}

std::string attributeContext(const H5::Group& objectGroup, const GeoObject& object,
                             const std::string& attributeName) {
    return objectContext(objectGroup, object.name()) + ", attribute \"" + attributeName + "\"";
}

// Reads the attribute group `name` with the element type its "type" names; a group of an
// unknown element type is skipped.
bool readAttributeGroup(const H5::Group& objectGroup, GeoObject& object, const std::string& name) {
    int code = 0;
    const bool typeRead =
        internal::reportCacheFailures(attributeContext(objectGroup, object, name), [&] {
            code = internal::readRequiredInt(objectGroup.openGroup(name), kType);
            return true;
        });
    // Starts as typeRead, so a failed type read returns false; if the dispatch does not call the
    // lambda for a code, read stays true and the group is skipped.
    bool read = typeRead;
    if (typeRead) {
        dispatchAttributeType(code, [&](auto tag) {
            read = readCacheAttribute<typename decltype(tag)::type>(objectGroup, object, name);
        });
    }
    return read;
}

}  // namespace

template <typename T>
bool readCacheAttribute(const H5::Group& objectGroup, GeoObject& object, const std::string& name) {
    return internal::reportCacheFailures(attributeContext(objectGroup, object, name), [&] {
        const H5::Group group = objectGroup.openGroup(name);
        const std::vector<float> times = internal::readSampleTimes(group, kSampleTimes);
        // Without a stored temporal type, more than one sample time means Sampled and zero or one
        // means Static.
        const int temporalType = internal::readOptionalInt(group, kTemporalType)
                                     .value_or(times.size() > 1 ? Sampled : Static);
        auto attribute = std::make_shared<Attribute<T>>(temporalType);
        attribute->setFlags(internal::readOptionalInt(group, kFlags).value_or(0));
        // An absent count counts as 1; a count of 0 or less keeps the attribute but reads none of
        // its samples.
        if (internal::readOptionalInt(group, kCount).value_or(1) > 0) {
            // A static attribute keys every sample at 0, so its last sample is the one kept.
            for (std::size_t k = 0; k < times.size(); ++k) {
                // Dataset "smpK" is paired with the K-th sample time, so three times read smp0,
                // smp1 and smp2.
                internal::readSample(group, sampleName(k), attribute->writableValuesAt(times[k]));
            }
        }
        // Added only after every sample has been read, so a throw above leaves the object without
        // this attribute.
        object.addAttribute(name, attribute);
        return true;
    });
}

bool readCacheObject(const H5::Group& parent, GeoObject& object, const std::string& name) {
    return internal::reportCacheFailures(objectContext(parent, name), [&] {
        const H5::Group group = parent.openGroup(name);
        object.setType(internal::readRequiredInt(group, kType));
        if (const auto identifier = internal::readOptionalText(group, kUuid)) {
            object.setIdentifier(*identifier);
        }
        const std::string metaData = base64Decode(internal::readRequiredText(group, kMetaData));
        // Discards the previous meta-data document before the decoded one is loaded.
        object.metaData().reset();
        object.metaData().load_buffer(metaData.data(), metaData.size());

        // Attributes read before a failing group stay added to the object when false is returned.
        for (hsize_t i = 0; i < group.getNumObjs(); ++i) {
            const std::string attributeName = group.getObjnameByIdx(i);
            // Links that are not groups hold no attribute; nothing of the layout lives there.
            if (internal::hasGroup(group, attributeName) &&
                !readAttributeGroup(group, object, attributeName)) {
                return false;
            }
        }
        return true;
    });
}

// Explicit instantiations for the five element types the header names; readAttributeGroup in this
// file needs them.
template bool readCacheAttribute<std::int32_t>(const H5::Group&, GeoObject&, const std::string&);
template bool readCacheAttribute<float>(const H5::Group&, GeoObject&, const std::string&);
template bool readCacheAttribute<Imath::V3f>(const H5::Group&, GeoObject&, const std::string&);
template bool readCacheAttribute<Imath::M44f>(const H5::Group&, GeoObject&, const std::string&);
template bool readCacheAttribute<Imath::C3f>(const H5::Group&, GeoObject&, const std::string&);

}  // namespace HX
