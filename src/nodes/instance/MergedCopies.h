#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geo/GeoObject.h"
#include "nodes/instance/CopyPlacer.h"
#include "nodes/instance/GeneratedInstance.h"
#include "nodes/instance/InheritedAttribute.h"

namespace kobu::instance {

/// All copies of one source object merged into a single object, so that a million copies
/// cost a few arrays instead of a million objects.
///
/// As geometry, the object has the source's type and every attribute of the source repeated
/// once per copy, in creation order: "P" and "Pref" placed as points, "N" and "Nref" as
/// normals, "rootID" and "vertexId" moved to the copy's own vertices, and "id" of fibres and
/// particles numbered afresh so that every element keeps a stream of its own. As instances, it
/// is an Instance object with one "P" and one "instanceMatrix" per copy that names its source
/// in the meta data "instanceObject". Either way every element of a copy carries
/// "parent_s", "parent_t" and "parent_id" and the inherited attributes.
class MergedCopies {
public:
    /// The attributes that tie each element of a copy to the element the copy sits on.
    static constexpr const char* kParentNames[3] = {"parent_s", "parent_t", "parent_id"};
    /// The meta-data key of an Instance object that names its source.
    static constexpr const char* kInstanceObjectKey = "instanceObject";

    /// The copies `copies[0 .. count)` of `source`, which both must outlive this.
    MergedCopies(const HX::GeoObject& source, const GeneratedInstance* copies, std::size_t count);

    /// Whether the merged arrays stay within 2^31 − 1 values each and fit in memory; if not,
    /// `problem` says so.
    bool fits(bool asInstances, std::string& problem) const;

    /// The copies as geometry of the source's type, placed by `placer`.
    HX::GeoObject::Ptr buildGeometry(const std::string& name, const CopyPlacer& placer,
                                     const std::vector<InheritedAttribute>& inherited) const;
    /// The copies as one Instance object.
    HX::GeoObject::Ptr buildInstances(const std::string& name,
                                      const std::vector<InheritedAttribute>& inherited) const;

private:
    /// Elements of one copy: fibres, points or faces.
    std::size_t elementsPerCopy() const;
    std::size_t pointsPerCopy() const;
    void repeatAttribute(HX::GeoObject& target, const std::string& name,
                         const HX::AttributeBase& attribute, const CopyPlacer& placer) const;
    /// "parent_s", "parent_t", "parent_id" and the inherited attributes, `perCopy` values per
    /// copy.
    void addParentAttributes(HX::GeoObject& target, std::size_t perCopy,
                             const std::vector<InheritedAttribute>& inherited) const;

    const HX::GeoObject& m_source;
    const GeneratedInstance* m_copies;
    std::size_t m_count;
};

}  // namespace kobu::instance
