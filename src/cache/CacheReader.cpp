#include "cache/CacheReader.h"

#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <H5Cpp.h>
#include <pugixml.hpp>

#include "cache/Base64.h"
#include "cache/CacheError.h"
#include "cache/CacheLayout.h"
#include "cache/CacheObjectReader.h"
#include "cache/Hdf5Read.h"
#include "cache/Hdf5Session.h"
#include "cache/SuperblockCheck.h"
#include "geo/ExpandVariables.h"
#include "geo/Log.h"

namespace HX {

namespace {

using namespace CacheLayout;

// Everything read from a file, kept aside until the whole file has been read so that a
// failure leaves the target's identifier and properties as they were.
struct CacheContents {
    std::optional<std::string> identifier;
    pugi::xml_document properties;
    std::vector<GeoObject::Ptr> objects;  // in container order
    std::vector<GeoObject::Ptr> previewObjects;
};

bool isHdf5File(const std::string& path) {
    try {
        return H5::H5File::isHdf5(path);
    } catch (const H5::Exception&) {
        return false;  // a directory or a file that cannot be probed
    }
}

// Reads the object groups of `group`, in index order (increasing name order).
bool readObjectGroups(const H5::Group& group, std::vector<GeoObject::Ptr>& objects) {
    for (hsize_t i = 0; i < group.getNumObjs(); ++i) {
        const std::string name = group.getObjnameByIdx(i);
        if (!internal::hasGroup(group, name)) {
            continue;  // the container's own datasets
        }
        auto object = std::make_shared<GeoObject>(name, NoObject);
        if (!readCacheObject(group, *object, name)) {
            return false;
        }
        objects.push_back(std::move(object));
    }
    return true;
}

// Objects with an objectId of 0 or more first, by objectId (a later duplicate replaces an
// earlier one), then the others in the order read: stored objectIds only decide the order.
std::vector<GeoObject::Ptr> inContainerOrder(const std::vector<GeoObject::Ptr>& objects) {
    std::map<int, GeoObject::Ptr> numbered;
    std::vector<GeoObject::Ptr> unnumbered;
    for (const auto& object : objects) {
        const int id = object->getObjectId();
        if (id < 0) {
            unnumbered.push_back(object);
        } else {
            numbered[id] = object;
        }
    }
    std::vector<GeoObject::Ptr> ordered;
    ordered.reserve(numbered.size() + unnumbered.size());
    for (auto& entry : numbered) {
        ordered.push_back(std::move(entry.second));
    }
    ordered.insert(ordered.end(), unnumbered.begin(), unnumbered.end());
    return ordered;
}

// Decodes the graph description. A description that is not Base64 or not XML is kept as far
// as it goes, as older readers did, but said to be damaged: an empty or partial graph would
// otherwise export an empty cloud without a word.
void readGraphDescription(const std::string& encoded, const std::string& path,
                          pugi::xml_document& properties) {
    if (!isBase64(encoded)) {
        logError(path + ": the graph description \"" + kNodeProperties +
                 "\" is not Base64 text; it is read only up to the first stray character");
    }
    const std::string text = base64Decode(encoded);
    const pugi::xml_parse_result parsed = properties.load_buffer(text.data(), text.size());
    if (!parsed && parsed.status != pugi::status_no_document_element) {
        logError(path + ": the graph description \"" + kNodeProperties + "\" is not valid XML (" +
                 parsed.description() + " at byte " + std::to_string(parsed.offset) + ")");
    }
}

bool readContainerGroup(const H5::H5File& file, const std::string& path, CacheContents& contents) {
    std::vector<GeoObject::Ptr> objects;
    return internal::reportCacheFailures(path, [&] {
        if (!internal::hasGroup(file, kGeoGroup)) {
            throw internal::CacheError(std::string("the group \"/") + kGeoGroup + "\" is missing");
        }
        const H5::Group geo = file.openGroup(kGeoGroup);
        if (internal::readOptionalInt(geo, kIoVersion).value_or(0) > kNewestIoVersion) {
            logError(path + " file format is more recent than supported, errors may occur!");
        }
        contents.identifier = internal::readOptionalText(geo, kUuid);
        readGraphDescription(internal::readTextDataset(geo, kNodeProperties), path,
                             contents.properties);
        if (!readObjectGroups(geo, objects)) {
            return false;
        }
        contents.objects = inContainerOrder(objects);
        return true;
    });
}

bool readPreviewGroup(const H5::H5File& file, const std::string& path, CacheContents& contents) {
    return internal::reportCacheFailures(path, [&] {
        return !internal::hasGroup(file, kPreviewGroup) ||
               readObjectGroups(file.openGroup(kPreviewGroup), contents.previewObjects);
    });
}

// Opens, checks and reads the file at the expanded path `path`; logs and returns false on
// any failure.
bool readContents(const std::string& path, bool wantPreview, CacheContents& contents) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        logError(path + " doesn't exist!");
        return false;
    }
    // A fifo or a device would be read without end, or block the reader.
    if (!std::filesystem::is_regular_file(path, error)) {
        logError(path + " is not a regular file (a folder, fifo or device)");
        return false;
    }
    if (!isHdf5File(path)) {
        logError(path + " doesn't appear to be the correct format!");
        return false;
    }
    if (const std::string problem = internal::checkSuperblock(path); !problem.empty()) {
        logError(path + " could not be opened: " + problem);
        return false;
    }
    H5::H5File file;
    try {
        file.openFile(path, H5F_ACC_RDONLY);
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        logError(path + " could not be opened");
        return false;
    }
    return readContainerGroup(file, path, contents) &&
           (!wantPreview || readPreviewGroup(file, path, contents));
}

}  // namespace

bool readCacheFile(const std::string& path, const GeoContainer::Ptr& target,
                   const GeoContainer::Ptr& preview) {
    if (!target) {
        logError(path + ": no container to read the file into");
        return false;
    }
    target->clearObjects();
    const std::string expandedPath = expandVariables(path);
    CacheContents contents;
    {
        internal::Hdf5Session session;
        if (!readContents(expandedPath, preview != nullptr, contents)) {
            return false;
        }
    }
    if (contents.identifier) {
        target->setIdentifier(*contents.identifier);
    }
    target->properties() = std::move(contents.properties);
    for (const auto& object : contents.objects) {
        target->addObject(object);
    }
    if (preview) {
        preview->clearObjects();
        for (const auto& object : contents.previewObjects) {
            preview->addObject(object);
        }
    }
    return true;
}

}  // namespace HX
