#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ImathMatrix.h>
#include <ImathVec.h>

#include "engine/hxKobuNode.h"
#include "nodes/common/ElementIds.h"
#include "nodes/group/GroupMembership.h"

namespace HX {
class GeoTriMeshFn;
}

/// Chooses fibres or points by a sphere, by their side of a surface or by an expression, and
/// records their ids under a group name in the data it works on, so that the nodes downstream
/// can limit themselves to the group through their "group" parameter. Changes no geometry.
///
/// Works in place. Elements are tested in world space, a fibre at its root; membership depends
/// only on the elements and the parameters, never on the thread count.
class hxKobuGroup : public hxKobuNode {
public:
    hxKobuGroup();
    ~hxKobuGroup() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;
    void endEvaluation() override;
    /// Adds the group name when `data` holds the group.
    void collectGroups(const hxKobuData& data, std::vector<std::string>& groups) const override;

    /// The world-space root positions (points of a Particles object) of the members of the
    /// group in `data`, object by object and in id order, for showing the group to a user.
    void collectGroupPositions(const hxKobuData& data, std::vector<Imath::V3f>& positions) const;

private:
    /// What every element of the current object is tested with, read once per object.
    struct ObjectTest {
        int mode = kobu::group::GroupMembership::BoundingVolume;
        kobu::group::GroupMembership membership{Imath::V3f(0.0f), 1.0f, 0, 1.0f};
        const std::vector<Imath::V3f>* values = nullptr;
        /// The fibres' first vertices when the tested attribute is per vertex, else empty.
        const std::vector<std::int32_t>* roots = nullptr;
        const std::vector<Imath::V3f>* motionOffsets = nullptr;
        const std::vector<float>* motionRotations = nullptr;
        Imath::M44f worldMatrix;
    };

    /// The tested value of element `element` (vertex `vertex`), moved by the fibre's motion,
    /// in world space; nothing when the element has no usable value.
    std::optional<Imath::V3f> worldValue(std::size_t element, std::size_t vertex) const;
    bool onChosenSide(const Imath::V3f& point) const;

    hxKobuStringParameter m_groupName;
    hxKobuIntParameter m_mode;
    hxKobuVectorParameter m_origin;
    hxKobuFloatParameter m_radius;
    hxKobuFloatParameter m_expression;
    hxKobuIntParameter m_sidedness;
    hxKobuFloatParameter m_distanceFromSurface;
    hxKobuStringParameter m_attribute;

    std::shared_ptr<hxKobuData::Group> m_group;
    std::shared_ptr<HX::GeoTriMeshFn> m_surface;
    ObjectTest m_test;
    /// Keeps the tested attribute alive while the workers read it.
    std::shared_ptr<HX::VectorAttribute> m_testedAttribute;
    kobu::ElementIds m_ids;
    /// One flag per element, set by the element's own iteration: members are gathered in
    /// element order afterwards, so the group never depends on the scheduling.
    std::vector<std::uint8_t> m_isMember;
};
