/*
 * Builds one named group from the elements of every object it visits. validateInputs starts an
 * empty group and, in Bounding Object mode, takes the surface of the first imported source object
 * of input 1. beginObject gathers the tested vector attribute, fibre roots, motion data and world
 * matrix into m_test. computeRange then runs on workers and sets one flag per element, and
 * endObject turns the flags into ids. endEvaluation hands the group to the output only when no
 * error was reported. Each object must go through beginObject, computeRange and endObject in that
 * order, because m_test and m_isMember hold one object at a time.
 */
#include "nodes/hxKobuGroup.h"

#include <map>

#include "engine/SafeArithmetic.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/Attribute.h"
#include "geo/GeoTriMeshFn.h"
#include "geo/ObjectType.h"

namespace {

using kobu::group::GroupMembership;

/// The first vertex of each fibre when `values` holds one value per vertex of `object` (a
/// Fibres object), else empty: the other objects, and per-fibre attributes, are indexed by
/// element.
std::shared_ptr<HX::IntAttribute> perVertexRoots(const HX::GeoObject& object,
                                                 const std::vector<Imath::V3f>& values) {
    // Only Fibres objects can have per-vertex values that need mapping to a root vertex; every
    // other type is tested element by element.
    if (object.type() != HX::Fibres) {
        return nullptr;
    }
    const auto positions = object.findAttribute<Imath::V3f>("P");
    // Matching the count of "P" tells a per-vertex attribute from a per-fibre one. With 3 fibres
    // of 4 vertices, a 12-value attribute maps through the roots and a 3-value one does not.
    if (!positions || positions->values().size() != values.size()) {
        return nullptr;
    }
    // Null also when there is no "rootID"; the caller then indexes the values by element and
    // relies on worldValue's bounds check.
    return object.findAttribute<std::int32_t>("rootID");
}

template <typename T>
const std::vector<T>* valuesOf(const HX::GeoObject& object, const std::string& name) {
    // Null when the attribute is not found, so callers can test for presence and get the values in
    // one step.
    const auto attribute = object.findAttribute<T>(name);
    return attribute ? &attribute->values() : nullptr;
}

}  // namespace

hxKobuGroup::hxKobuGroup() = default;
hxKobuGroup::~hxKobuGroup() = default;

void hxKobuGroup::declareParameters() {
    m_groupName = addStringParameter("groupName", "", "Group Name");
    // The chosen menu index is compared directly against GroupMembership's mode constants, so the
    // choices must stay in the order of those constants.
    m_mode = addIntParameter("mode", GroupMembership::BoundingVolume, "Mode")
                 .withChoices({"Bounding Volume", "Bounding Object", "Expression"});
    m_origin = addVectorParameter("origin", Imath::V3f(0.0f), "Origin");
    m_radius = addFloatParameter("radius", 1.0f, "Radius");
    m_expression = addFloatParameter("expression", 0.0f, "Expression");
    m_sidedness = addIntParameter("sidedness", GroupMembership::InsideBelow, "Sidedness")
                      .withChoices({"Inside/Below", "Outside/Above", "Close To Surface"});
    m_distanceFromSurface = addFloatParameter("distanceFromSurface", 1.0f, "Distance From Surface");
    // Choosing "P" or "N" here also brings in the motion offsets or the motion rotations in
    // beginObject.
    m_attribute = addStringParameter("attribute", "P", "Attribute");
}

// Refuses to evaluate without a group name; otherwise starts a fresh, empty group so that no
// member carries over from a previous evaluation.
bool hxKobuGroup::validateInputs(bool) {
    const std::string name = value(m_groupName);
    if (name.empty()) {
        return false;
    }
    m_group = std::make_shared<hxKobuData::Group>(name);
    // Cleared on every evaluation so that a surface from an earlier Bounding Object run is never
    // used after the mode changes.
    m_surface.reset();
    if (value(m_mode) != GroupMembership::BoundingObject) {
        return true;
    }
    // A missing input, source object or surface all end in the same error.
    const auto meshData = input(1);
    const auto source = meshData ? meshData->importedSourceObject(0) : nullptr;
    m_surface = source ? source->surface : nullptr;
    if (!m_surface) {
        reportError("No mesh input");
        return false;
    }
    // Built here, once, so that the workers only read the search tree.
    m_surface->searchTree();
    return true;
}

// Fails the object when the chosen attribute is not found as a vector attribute, before any
// per-object state is set.
bool hxKobuGroup::beginObject() {
    const HX::GeoObject& object = *currentObject();
    const std::string attributeName = value(m_attribute);
    m_testedAttribute = object.findAttribute<Imath::V3f>(attributeName);
    if (!m_testedAttribute) {
        reportError("Please pick a vector attribute.");
        return false;
    }
    // The parameters are read once per object on the evaluating thread, so the workers only read
    // m_test.
    m_test.mode = value(m_mode);
    m_test.membership = GroupMembership(value(m_origin), value(m_radius), value(m_sidedness),
                                        value(m_distanceFromSurface));
    m_test.values = &m_testedAttribute->values();
    const auto roots = perVertexRoots(object, *m_test.values);
    m_test.roots = roots ? &roots->values() : nullptr;
    // Motion offsets apply only when testing positions, and motion rotations only when testing
    // normals; any other attribute is tested as stored.
    m_test.motionOffsets =
        attributeName == "P" ? valuesOf<Imath::V3f>(object, "motion_offset") : nullptr;
    m_test.motionRotations =
        attributeName == "N" ? valuesOf<float>(object, "motion_rotation") : nullptr;
    m_test.worldMatrix = object.worldMatrix();

    // Zeroing one flag per element means that elements skipped by the filter or by a missing root
    // stay non-members.
    const auto count = static_cast<std::size_t>(elementCount(object));
    m_ids = kobu::ElementIds(object, count);
    m_isMember.assign(count, 0);
    // hasError also covers errors reported earlier in the evaluation, not only the one above.
    return !hasError();
}

// Runs on worker threads over [begin, end). Each iteration writes only its own m_isMember slot,
// and in Expression mode it positions the shared data block on its element before reading the
// expression.
void hxKobuGroup::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& expression = block.parameter(m_expression);
    for (int i = begin; i < end; ++i) {
        const auto element = static_cast<std::size_t>(i);
        // Elements outside the incoming group filter are never flagged, so the new group is a
        // subset of the filtered elements.
        if (hasGroupFilter() && !inGroup(m_ids.key(element))) {
            continue;
        }
        std::size_t vertex = element;
        if (m_test.roots) {
            // A fibre with no root entry or a negative root is skipped rather than tested at
            // vertex 0. Example: roots {0, 4, -1} make fibre 1 test vertex 4 and leave fibre 2
            // out.
            if (element >= m_test.roots->size() || (*m_test.roots)[element] < 0) {
                continue;
            }
            vertex = static_cast<std::size_t>((*m_test.roots)[element]);
        }
        bool member = false;
        if (m_test.mode == GroupMembership::Expression) {
            // The expression is evaluated at this element and its root vertex, and
            // expressionSelects turns the scalar into membership.
            block.setElement(i);
            block.setVertex(static_cast<int>(vertex));
            member = GroupMembership::expressionSelects(expression.scalar());
        } else if (const auto point = worldValue(element, vertex)) {
            // Any mode value other than the three known ones makes the element a non-member.
            member = m_test.mode == GroupMembership::BoundingVolume
                         ? m_test.membership.insideSphere(*point)
                         : m_test.mode == GroupMembership::BoundingObject && onChosenSide(*point);
        }
        m_isMember[element] = member ? 1 : 0;
    }
}

std::optional<Imath::V3f> hxKobuGroup::worldValue(std::size_t element, std::size_t vertex) const {
    if (vertex >= m_test.values->size()) {
        return std::nullopt;
    }
    Imath::V3f v = (*m_test.values)[vertex];
    // Requires all nine floats of this element; element 2 needs at least 27 values. Shorter arrays
    // skip the rotation instead of reading past the end.
    if (m_test.motionRotations && m_test.motionRotations->size() >= 9 * (element + 1)) {
        const float* r = m_test.motionRotations->data() + 9 * element;
        // The vector multiplies the matrix from the left, with the nine floats filling its rows in
        // order; the offset is added after the rotation.
        v = v * Imath::M33f(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    }
    if (m_test.motionOffsets && element < m_test.motionOffsets->size()) {
        v += (*m_test.motionOffsets)[element];
    }
    return GroupMembership::worldPoint(v, m_test.worldMatrix);
}

// A failed closest-point search counts as not being on the chosen side. The weights and triangle
// are outputs that the call requires but this test ignores.
bool hxKobuGroup::onChosenSide(const Imath::V3f& point) const {
    Imath::V3f closest;
    Imath::V3f normal;
    Imath::V3f weights;
    int triangle = -1;
    return m_surface->closestPoint(point, closest, normal, weights, triangle) &&
           m_test.membership.onChosenSide(point, closest, normal);
}

void hxKobuGroup::endObject() {
    const std::string& name = currentObject()->name();
    // Listed even without members, so that a filter on this group selects nothing here.
    m_group->addObject(name);
    // The flags are read in element order after all workers have finished.
    for (std::size_t element = 0; element < m_isMember.size(); ++element) {
        if (m_isMember[element]) {
            m_group->add(name, m_ids.key(element));
        }
    }
    // m_test is reset so that the next object can never read pointers into this object's
    // attributes.
    m_isMember.clear();
    m_testedAttribute.reset();
    m_test = ObjectTest();
}

// The group reaches the output only without errors; the surface and every other per-evaluation
// state are released either way.
void hxKobuGroup::endEvaluation() {
    if (m_group && !hasError()) {
        output()->addGroup(m_group);
    }
    m_group.reset();
    m_surface.reset();
    m_testedAttribute.reset();
    m_test = ObjectTest();
    m_ids = kobu::ElementIds();
    m_isMember.clear();
}

void hxKobuGroup::collectGroups(const hxKobuData& data, std::vector<std::string>& groups) const {
    const std::string name = m_groupName->stringValue();
    // Adds nothing when the name is empty or when the data holds no group by that name.
    if (!name.empty() && data.group(name)) {
        groups.push_back(name);
    }
}

// Maps each stored id back to an element through the object's float "id" attribute, then to its
// root vertex for fibres, and transforms that point by the object's world matrix.
void hxKobuGroup::collectGroupPositions(const hxKobuData& data,
                                        std::vector<Imath::V3f>& positions) const {
    const auto group = data.group(m_groupName->stringValue());
    if (!group) {
        return;
    }
    for (const std::string& name : group->objectNames()) {
        const auto object = data.getObject(name);
        const auto* ids = object ? valuesOf<float>(*object, "id") : nullptr;
        const auto* points = object ? valuesOf<Imath::V3f>(*object, "P") : nullptr;
        // Objects without "id" or "P" contribute no positions.
        if (!ids || !points) {
            continue;
        }
        const auto* roots =
            object->type() == HX::Fibres ? valuesOf<std::int32_t>(*object, "rootID") : nullptr;
        std::map<std::int32_t, std::size_t> elementOfId;
        for (std::size_t element = 0; element < ids->size(); ++element) {
            // Float ids are truncated, with saturation, to the int32 keys the group stores. When
            // two elements truncate to the same id, the later element wins.
            elementOfId[kobu::saturatingTrunc((*ids)[element])] = element;
        }
        const Imath::M44f ws = object->worldMatrix();
        // Ids with no matching element are skipped without a message.
        for (const std::int32_t id : group->ids(name)) {
            const auto found = elementOfId.find(id);
            if (found == elementOfId.end()) {
                continue;
            }
            std::size_t vertex = found->second;
            if (roots) {
                if (vertex >= roots->size() || (*roots)[vertex] < 0) {
                    continue;
                }
                vertex = static_cast<std::size_t>((*roots)[vertex]);
            }
            if (vertex < points->size()) {
                if (const auto point = GroupMembership::worldPoint((*points)[vertex], ws)) {
                    positions.push_back(*point);
                }
            }
        }
    }
}
