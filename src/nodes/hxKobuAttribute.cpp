/*
 * Builds a user attribute and the attributes a renderer wants on each object, in place.
 * beginObject reads the fibre spans first, because both the value layout and the geometric
 * attributes take their sizes from them; it then builds the new attribute apart from the object
 * and adds the requested root, tangent, face index and curve basis attributes. computeRange fills
 * each element's root and tangents and, unless the attribute is constant, its values from
 * `default` times a groom factor. endObject attaches the new attribute and records the export
 * mapping. endEvaluation drops the raw pointers into attribute storage that these calls share.
 */
#include "nodes/hxKobuAttribute.h"

#include <algorithm>
#include <cstdint>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/GeoFibresFn.h"
#include "geo/LargeArray.h"
#include "nodes/common/CreateValues.h"
#include "nodes/common/RequiredValues.h"
#include "strands/hxKobuStrandSystem.h"

using kobu::attribute::ValueSlots;

namespace {

/// Half the parameter distance between the two points a tangent is taken through.
constexpr float kTangentStep = 0.05f;

/// `values` resized to `count` zeros, for values a node may leave unwritten (vertices outside
/// every fibre, elements it skips); returns their storage.
template <typename T>
T* zeroed(std::vector<T>& values, std::size_t count) {
    // The fill zeroes every entry, including any the vector already held, so elements the node
    // skips never keep earlier values.
    HX::resizeLargeArray(values, count);
    std::fill(values.begin(), values.end(), T(0));
    return values.data();
}

/// A new attribute of element type `T` holding `count` values, and its values.
template <typename T>
std::shared_ptr<HX::AttributeBase> newAttribute(std::size_t count, T*& values) {
    auto attribute = std::make_shared<HX::Attribute<T>>(HX::Static);
    attribute->resetSample(0);
    // T is deduced from the pointer passed in, so a `float*` gives a Float attribute and an
    // `Imath::V3f*` a Vector one.
    values = zeroed(attribute->writableValues(), count);
    return attribute;
}

}  // namespace

hxKobuAttribute::hxKobuAttribute() = default;
hxKobuAttribute::~hxKobuAttribute() = default;

void hxKobuAttribute::declareParameters() {
    m_attribute = addStringParameter("attribute", "", "Attribute");
    m_default = addVectorParameter("default", Imath::V3f(1.0f), "Default");
    // The menu order matches AttributeType: Float is 0, Vector is 1.
    m_type = addIntParameter("type", FloatType, "Attribute Type").withChoices({"Float", "Vector"});
    // The menu order matches Detail: Uniform 0, Vertex 1, Varying 2, Constant 3.
    m_detail = addIntParameter("detail", Uniform, "Detail Type")
                   .withChoices({"Uniform", "Vertex", "Varying", "Constant"});
    m_sampleGroom = addBoolParameter("sampleGroom", false, "Sample Groom");
    m_groomAttribute = addStringParameter("groomAttribute", "", "Groom Attribute");
    beginGroup("Mapping");
    m_addMapping = addBoolParameter("addMapping", false, "Map As Renderable Attribute");
    m_attributeForMap = addStringParameter("attributeformap", "", "Attribute");
    m_mapping = addStringParameter("mapping", "", "Mapping");
    beginGroup("Geometric");
    m_addRootPosition = addBoolParameter("addRootPosition", false, "Add Root Position ( Surf_P )");
    m_addTangent = addBoolParameter("addTangent", false, "Add Tangent ( tangent )");
    m_addFaceIndex = addBoolParameter("addFaceIndex", false, "Add Face Index ( faceindex )");
    // The menu order matches CurveBasis: As Is 0, B-Spline 1, Catmull-Rom 2.
    m_curveBasis = addIntParameter("curveBasis", AsIs, "RiCurve Basis ( Renderman )")
                       .withChoices({"As Is", "B-Spline", "Catmull-Rom"});
}

bool hxKobuAttribute::beginObject() {
    HX::GeoObject& object = *currentObject();
    m_isFibres = object.type() == HX::Fibres;
    // Both are reset so that a points object does not inherit the previous object's attribute or
    // fibre spans.
    m_newAttribute.reset();
    m_spans = kobu::FibreSpans();
    // Spans must be read before the attribute is laid out and before the geometric attributes are
    // sized, since both use them.
    if (m_isFibres && !readSpans(object)) {
        return false;
    }
    // With no attribute name, no new attribute is made, but the geometric attributes are still
    // added.
    if (!value(m_attribute).empty() && !createNewAttribute(object)) {
        return false;
    }
    return addGeometricAttributes(object);
}

bool hxKobuAttribute::createNewAttribute(HX::GeoObject& object) {
    chooseGroom();
    const auto elements = static_cast<std::size_t>(elementCount(object));
    if (!layOutValues(object, value(m_detail), elements)) {
        return false;
    }
    const std::size_t count = m_slots.valueCount();
    // A class with no values here, such as a points object whose uniform count is 0, makes no
    // attribute at all.
    if (count == 0) {
        return false;
    }
    // Only the pointer of the chosen type is set, and later code tells Float from Vector by
    // whether `m_floats` is null.
    m_floats = nullptr;
    m_vectors = nullptr;
    m_newAttribute =
        value(m_type) == FloatType ? newAttribute(count, m_floats) : newAttribute(count, m_vectors);
    // A constant attribute's single value is set once here from `default`; only x is kept for
    // Float. computeRange never fills it.
    if (m_isConstant) {
        const Imath::V3f constant = value(m_default);
        if (m_floats) {
            m_floats[0] = constant.x;
        } else {
            m_vectors[0] = constant;
        }
    }
    // Influences are built only when a groom attribute was found; otherwise fillValues uses a
    // factor of 1.
    m_influences = m_groomValues ? kobu::InfluenceSlots(strandSystemState(),
                                                        strandSystem()->strandCount(), elements)
                                 : kobu::InfluenceSlots();
    return true;
}

bool hxKobuAttribute::layOutValues(HX::GeoObject& object, int detail, std::size_t elementCount) {
    m_isConstant = detail == Constant;
    if (m_isConstant) {
        m_slots = ValueSlots(1);
        return true;
    }
    // Any value outside the menu fails the object.
    if (detail != Uniform && detail != Vertex && detail != Varying) {
        return false;
    }
    // Varying values are what a renderer interpolates cubic curves with: two fewer per fibre,
    // and only when the host asks for them; otherwise they are per vertex.
    const auto graph = this->graph();
    // Varying stays per vertex unless the graph exists and its "varyingInterp" property is 1.
    const bool varying = detail == Varying && graph && graph->intProperty("varyingInterp", 0) == 1;
    if (!m_isFibres) {
        // Non-fibre objects take the object's uniform or vertex count; Varying counts as Vertex
        // here. A negative count becomes 0, which createNewAttribute then rejects.
        const int classType = detail == Uniform ? HX::Uniform : HX::Vertex;
        m_slots =
            ValueSlots(static_cast<std::size_t>(std::max(0, object.countForDetail(classType))));
        return true;
    }
    const ValueSlots::Layout layout = detail == Uniform ? ValueSlots::PerElement
                                      : varying         ? ValueSlots::PerVarying
                                                        : ValueSlots::PerVertex;
    // For fibres the slots come from the spans: one per element, one per vertex, or the varying
    // count per fibre.
    m_slots = ValueSlots(m_spans, elementCount, layout);
    return true;
}

void hxKobuAttribute::chooseGroom() {
    // Reset first so that a groom from an earlier object never scales this one.
    m_groomValues.reset();
    const auto groomData = value(m_sampleGroom) ? input(1) : nullptr;
    // The node's strand system, whose influences the base computed, is input 1's when it has
    // one: the groom's own.
    if (groomData && groomData->strandSystem()) {
        m_groomValues = groomData->strandSystem()->attribute(value(m_groomAttribute));
    }
}

bool hxKobuAttribute::readSpans(HX::GeoObject& object) {
    std::string problem;
    if (m_spans.read(object, static_cast<std::size_t>(elementCount(object)), problem)) {
        return true;
    }
    // The problem text comes from the span reader; it is reported and the object fails.
    reportError(problem);
    return false;
}

bool hxKobuAttribute::addGeometricAttributes(HX::GeoObject& object) {
    const auto elements = static_cast<std::size_t>(elementCount(object));
    // Fibres were checked against "P"; points are as many as the elements.
    const std::size_t vertices = m_isFibres ? m_spans.vertexCount() : elements;
    std::string problem;
    // A failed lookup leaves `m_points` null without reporting; roots are then left as zeros.
    m_points = kobu::requiredValues<Imath::V3f>(object, "P", vertices, problem);
    m_roots = nullptr;
    // Roots are per element and exported under "surf_P".
    if (value(m_addRootPosition)) {
        m_roots = zeroed(kobu::createValues<Imath::V3f>(object, "root", 0, HX::Static), elements);
        output()->setExportName(object.type(), "root", "surf_P");
    }
    m_tangents = nullptr;
    // Tangents apply only to fibres and need "strandu" with one value per vertex to find the
    // points on either side.
    if (m_isFibres && value(m_addTangent)) {
        m_strandu = kobu::requiredValues<float>(object, "strandu", vertices, problem);
        if (!m_strandu) {
            reportError(problem);
            return false;
        }
        m_tangents =
            zeroed(kobu::createValues<Imath::V3f>(object, "tangent", 0, HX::Static), vertices);
    }
    if (value(m_addFaceIndex)) {
        if (const auto faces = object.getAttribute("faceindex")) {
            // Only kInternalFlag is cleared; every other flag of "faceindex" is kept.
            faces->setFlags(faces->flags() & ~HX::AttributeBase::kInternalFlag);
            output()->setExportName(object.type(), "faceindex", "faceindex");
        }
    }
    const int basis = value(m_curveBasis);
    // As Is adds nothing; B-Spline stores 0 and Catmull-Rom stores 1 in a single "curveBasis"
    // value.
    if (basis == BSpline || basis == CatmullRom) {
        kobu::createValues<std::int32_t>(object, "curveBasis", 1, HX::Static)[0] =
            basis == BSpline ? 0 : 1;
    }
    return true;
}

void hxKobuAttribute::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& value = block.parameter(m_default);
    // Constant values were written in createNewAttribute, so only non-constant attributes are
    // filled per element.
    const bool fillsValues = m_newAttribute && !m_isConstant;
    for (int i = begin; i < end; ++i) {
        const auto element = static_cast<std::size_t>(i);
        // Geometry is filled for every element, whether or not a new attribute is being built.
        fillFibreGeometry(element);
        if (fillsValues) {
            // The element is set before `default` is read, so its expression evaluates for this
            // element.
            block.setElement(i);
            fillValues(block, value, element);
        }
    }
}

void hxKobuAttribute::fillValues(DataBlock& block, const ParameterRecord& value,
                                 std::size_t element) const {
    // The groom factor is the groom attribute blended over the element's influences, with 0 as the
    // fallback value. For example, a `default` of (2, 2, 2) with a blended sum of 0.5 gives (1, 1,
    // 1).
    const float groom =
        m_groomValues ? m_influences.blend(element, m_groomValues->values(), 0.0f).sum : 1.0f;
    const std::size_t first = m_slots.first(element);
    const std::size_t count = m_slots.count(element);
    for (std::size_t j = 0; j < count; ++j) {
        // The vertex is set before each read, so a per-vertex `default` expression gives each
        // value its own result.
        block.setVertex(static_cast<int>(m_slots.vertex(element, j)));
        const Imath::V3f scaled = Imath::V3f(value.vector()) * groom;
        if (m_floats) {
            m_floats[first + j] = scaled.x;
        } else {
            m_vectors[first + j] = scaled;
        }
    }
}

void hxKobuAttribute::fillFibreGeometry(std::size_t element) const {
    if (!m_isFibres) {
        // A point is its own root.
        if (m_roots && m_points) {
            // Points take their own position as root, matching element to vertex one for one.
            m_roots[element] = m_points[element];
        }
        return;
    }
    const std::size_t first = m_spans.first(element);
    const std::size_t count = m_spans.count(element);
    // An empty fibre gets no root, so it keeps the zero from `zeroed`.
    if (m_roots && m_points && count > 0) {
        m_roots[element] = m_points[first];
    }
    if (!m_tangents) {
        return;
    }
    const Imath::V3f* points = m_points + first;
    const float* parameters = m_strandu + first;
    const int n = static_cast<int>(count);
    // segmentAt finds where parameter u falls along the fibre's strandu values, and pointAt gives
    // the position there.
    const auto pointAt = [&](float u) {
        return HX::GeoFibresFn::pointAt(points, n, HX::GeoFibresFn::segmentAt(parameters, n, u));
    };
    for (std::size_t j = 0; j < count; ++j) {
        // A central difference in parameter: at strandu 0.5 the chord runs from the point at 0.45
        // to the point at 0.55.
        const Imath::V3f chord =
            pointAt(parameters[j] + kTangentStep) - pointAt(parameters[j] - kTangentStep);
        const float length = chord.length();
        // A zero-length chord gives a zero tangent rather than dividing by 0.
        m_tangents[first + j] = length > 0.0f ? chord / length : Imath::V3f(0.0f);
    }
}

void hxKobuAttribute::endObject() {
    HX::GeoObject& object = *currentObject();
    if (m_newAttribute) {
        // The attribute is attached under the parameter's name before the mapping is recorded, so
        // that recordMapping's hasAttribute check can find it.
        object.addAttribute(value(m_attribute), m_newAttribute);
    }
    if (value(m_addMapping)) {
        recordMapping(object);
    }
    m_newAttribute.reset();
    m_groomValues.reset();
}

void hxKobuAttribute::recordMapping(HX::GeoObject& object) {
    // An empty mapped name falls back to the new attribute's name, and an empty export name falls
    // back to the mapped name. For example, "age" with both fields empty is exported as "age".
    std::string mapped = value(m_attributeForMap);
    if (mapped.empty()) {
        mapped = value(m_attribute);
    }
    std::string exported = value(m_mapping);
    if (exported.empty()) {
        exported = mapped;
    }
    // Only when both the mapping field and the attribute name are empty is nothing recorded.
    if (mapped.empty()) {
        return;
    }
    if (object.hasAttribute(mapped)) {
        output()->setExportName(object.type(), mapped, exported);
    } else {
        // The attributes made so far stay: the missing name only costs its export name.
        reportGraphError(mapped + " is missing for mapping.");
    }
}

void hxKobuAttribute::endEvaluation() {
    // Clears every pointer into attribute storage so none is kept past this evaluation.
    m_newAttribute.reset();
    m_floats = nullptr;
    m_vectors = nullptr;
    m_slots = ValueSlots();
    m_spans = kobu::FibreSpans();
    m_groomValues.reset();
    m_influences = kobu::InfluenceSlots();
    m_points = nullptr;
    m_roots = nullptr;
    m_strandu = nullptr;
    m_tangents = nullptr;
}
