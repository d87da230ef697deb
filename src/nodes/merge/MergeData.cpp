/*
 * Merges one data container into another, objects first so that their renames are known when
 * groups are copied. Clashes are decided against the output as it grows, so an object also clashes
 * with one added earlier from the same input. Groups are copied only when they name a renamed
 * object.
 */
#include "nodes/merge/MergeData.h"

#include <map>
#include <memory>
#include <string>

#include "geo/ObjectType.h"
#include "nodes/merge/DuplicateName.h"

namespace kobu::merge {

namespace {

using Renames = std::map<std::string, std::string>;

/// Adds the objects of `input`, renaming those whose names `output` has; returns the renames.
Renames mergeObjects(hxKobuData& output, const hxKobuData& input) {
    // Old name to new name, only for objects whose name changed.
    Renames renames;
    const auto isTaken = [&output](const std::string& name) {
        return output.getObject(name) != nullptr;
    };
    for (const HX::GeoObject::Ptr& object : input.objects()) {
        const std::string name = duplicateName(object->name(), isTaken);
        if (name != object->name()) {
            renames[object->name()] = name;
            object->setName(name);
        }
        // The object is added by pointer, so the output shares it with the input.
        output.addObject(object);
    }
    return renames;
}

/// `group` with its object names changed by `renames`: the group itself when none applies.
std::shared_ptr<hxKobuData::Group> renamedGroup(const std::shared_ptr<hxKobuData::Group>& group,
                                                const Renames& renames) {
    const auto names = group->objectNames();
    bool affected = false;
    for (const std::string& name : names) {
        // A group needs a copy only if at least one of its objects was renamed.
        affected = affected || renames.count(name) != 0;
    }
    if (!affected) {
        return group;
    }
    // Groups are shared with the upstream data, which still names the old objects: make a new one.
    auto renamed = std::make_shared<hxKobuData::Group>(group->name());
    for (const std::string& name : names) {
        const auto rename = renames.find(name);
        const std::string& target = rename == renames.end() ? name : rename->second;
        // Names keep their order and each object keeps its ids, under the new name where it has
        // one.
        renamed->addObject(target);
        for (const std::int32_t id : group->ids(name)) {
            renamed->add(target, id);
        }
    }
    return renamed;
}

}  // namespace

void mergeInto(hxKobuData& output, const hxKobuData& input) {
    const Renames renames = mergeObjects(output, input);
    // An input without a strand system leaves the output's in place.
    if (input.strandSystem()) {
        output.setStrandSystem(input.strandSystem());
    }
    for (int i = 0; i < input.importedSourceCount(); ++i) {
        output.addImportedSourceObject(input.importedSourceObject(i));
    }
    for (const HX::GeoObject::Ptr& source : input.instanceSources()) {
        output.addInstanceSource(source);
    }
    for (int type = 0; type < HX::kObjectTypeCount; ++type) {
        for (const std::string& attribute : input.exportedAttributes(type)) {
            output.setExportName(type, attribute, input.exportName(type, attribute));
        }
    }
    for (const std::string& name : input.groupNames()) {
        // Groups are joined after the objects so that `renames` is complete; a group name the
        // output already has is skipped.
        if (!output.group(name)) {
            output.addGroup(renamedGroup(input.group(name), renames));
        }
    }
}

}  // namespace kobu::merge
