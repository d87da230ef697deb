/*
 * Plans and builds copies of the source objects (the second input) on the points or fibres of each
 * object of the first input. validateInputs bakes every source at the graph's time and passes the
 * sources' data through. beginObject reads the positions, spans, ids, poses, normals, "s"/"t" and
 * the world matrix. It also checks the inherited attributes and the largest possible copy count,
 * and fixes the per-object settings. computeRange fills each thread's plan list in parallel.
 * endObject then merges and sorts those lists and builds one object for each run of copies of one
 * source. endEvaluation releases the per-evaluation state.
 */
#include "nodes/hxKobuInstance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include <boost/format.hpp>
#include <tbb/parallel_sort.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuMemoryBudget.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "engine/SafeArithmetic.h"
#include "geo/ObjectType.h"
#include "nodes/instance/AttributeValues.h"
#include "nodes/instance/BakedSource.h"
#include "nodes/instance/BentPlacer.h"
#include "nodes/instance/MergedCopies.h"
#include "nodes/instance/Placement.h"
#include "nodes/instance/RigidPlacer.h"

namespace {

using kobu::instance::InheritedAttribute;
using kobu::instance::MergedCopies;
using kobu::instance::valueCount;

// The most copies one object may plan: one for each value an int can count.
constexpr std::uint64_t kMostCopies = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

Imath::V3f toFloat(const Imath::V3d& v) {
    return Imath::V3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

/// The values of the Float attribute `name` of `object` when it has one per element.
const float* perElement(const HX::GeoObject& object, const std::string& name, int count) {
    // Returns nullptr when the attribute is missing or has fewer values than elements, so callers
    // use 0 instead.
    const auto attribute = object.findAttribute<float>(name);
    return attribute && attribute->values().size() >= static_cast<std::size_t>(count)
               ? attribute->values().data()
               : nullptr;
}

// Checks all 16 entries of the 4x4 matrix.
bool isFinite(const Imath::M44f& matrix) {
    const float* values = matrix.getValue();
    return std::all_of(values, values + 16, [](float v) { return std::isfinite(v); });
}

}  // namespace

hxKobuInstance::hxKobuInstance() = default;
hxKobuInstance::~hxKobuInstance() = default;

void hxKobuInstance::declareParameters() {
    m_instanceTo =
        addIntParameter("instanceTo", Points, "Instance To").withChoices({"Points", "Elements"});
    m_alignment = addVectorExpressionParameter("alignment", "$N", "Alignment");
    m_alignmentVariation =
        addFloatParameter("alignmentVariation", 0.0f, "Alignment Variation").withRange(0.0f, 1.0f);
    m_offset = addVectorParameter("offset", Imath::V3f(0.0f), "Offset");
    m_scale = addVectorParameter("scale", Imath::V3f(1.0f), "Scale");
    m_scaleVariation =
        addFloatParameter("scaleVariation", 0.0f, "Scale Variation").withRange(0.0f, 1.0f);
    m_twist = addFloatParameter("twist", 0.0f, "Twist").withRange(-1.0f, 1.0f);
    m_twistVariation =
        addFloatParameter("twistVariation", 0.0f, "Twist Variation").withRange(0.0f, 1.0f);
    m_upVector = addVectorParameter("upVector", Imath::V3f(0.0f, 1.0f, 0.0f), "Up Vector");
    m_axisOfAlignment =
        addIntParameter("axisOfAlignment", 1, "Axis Of Alignment").withChoices({"X", "Y", "Z"});
    beginGroup("Objects");
    m_sourceObjects = addIntParameter("sourceObjects", First, "Source Objects")
                          .withChoices({"First", "All", "Expression", "Cycle"});
    m_object = addFloatParameter("object", 0.0f, "Object Expression");
    m_inherit = addStringParameter("inherit", "", "Inherit Attributes");
    m_deform = addBoolParameter("deform", false, "Deform");
    m_generateAs = addIntParameter("generateAs", AsInput, "Generate As")
                       .withChoices({"As Input", "As Instances (if supported)"});
    beginGroup("Selection");
    m_pointSelection = addFloatParameter("pointSelection", 1.0f, "Point Selection");
    m_elementPointIndex = addFloatParameter("elementPointIndex", 0.0f, "Element Point Index");
}

// Fibres count by the base rule. Any other object counts one element per "P" value, so each mesh
// point becomes an element. It returns 0 when there is no "P".
int hxKobuInstance::elementCount(const HX::GeoObject& object) const {
    if (object.type() == HX::Fibres) {
        return hxKobuNode::elementCount(object);
    }
    const auto points = object.findAttribute<Imath::V3f>("P");
    return points ? static_cast<int>(points->values().size()) : 0;
}

// ---- Per evaluation ------------------------------------------------------------------------

bool hxKobuInstance::validateInputs(bool) {
    // With no sources the evaluation fails without reporting an error.
    const auto sources = input(1);
    if (!sources || sources->objectCount() == 0) {
        return false;
    }
    if (!prepareSources(*sources)) {
        return false;
    }
    carrySourceData(*sources);
    return true;
}

bool hxKobuInstance::prepareSources(const hxKobuData& sources) {
    m_sources.clear();
    const auto graph = this->graph();
    // Without a graph, the sources are baked at the time of the input itself.
    const float time = graph ? graph->time() : sources.time();
    for (int i = 0; i < sources.objectCount(); ++i) {
        std::string problem;
        // The first source that cannot be baked stops the evaluation with its problem. m_sources
        // may then be partly filled until the next clear.
        auto prepared = kobu::instance::bakedSource(*sources.getObject(i), time, problem);
        if (!prepared) {
            reportError(problem);
            return false;
        }
        m_sources.push_back(std::move(prepared));
    }
    return true;
}

// The sources' imported objects, instance sources and strand system are passed through to the
// output.
void hxKobuInstance::carrySourceData(const hxKobuData& sources) {
    hxKobuData& out = *output();
    for (int i = 0; i < sources.importedSourceCount(); ++i) {
        out.addImportedSourceObject(sources.importedSourceObject(i));
    }
    for (const auto& source : sources.instanceSources()) {
        out.addInstanceSource(source);
    }
    if (sources.strandSystem()) {
        out.setStrandSystem(sources.strandSystem());
    }
}

void hxKobuInstance::endEvaluation() {
    m_sources.clear();
    m_inherited.clear();
    m_planned.clear();
    m_ids = kobu::ElementIds();
    m_poses = kobu::FibrePoses();
    m_spans = kobu::FibreSpans();
    m_positionAttribute.reset();
}

// ---- Per object ----------------------------------------------------------------------------

bool hxKobuInstance::beginObject() {
    HX::GeoObject& object = *currentObject();
    const int count = elementCount(object);
    if (!readObject(object, count)) {
        return false;
    }
    // Inherited attributes are collected before the clash check, which needs them. That check must
    // come after readObject, which sets the point count.
    collectInherited(object, count);
    if (!inheritsWithoutClash() || !plannedCountFits(object, count)) {
        return false;
    }
    const auto graph = this->graph();
    m_settings.instanceTo = value(m_instanceTo);
    m_settings.sourceChoice = value(m_sourceObjects);
    // Out-of-range axis choices are clamped to X..Z.
    m_settings.axis = std::clamp(value(m_axisOfAlignment), 0, 2);
    m_settings.fibres = object.type() == HX::Fibres;
    // Deforming applies only to fibres, whatever the parameter says.
    m_settings.deform = m_settings.fibres && value(m_deform);
    // A negative repeatEnds property counts as 0.
    m_settings.repeatEnds = graph ? std::max(graph->intProperty("repeatEnds", 0), 0) : 0;
    m_settings.seed = standardSeed();
    // Bent copies differ from one another, so they are always geometry.
    m_settings.asInstances = !m_settings.deform && graph &&
                             graph->boolProperty("supportsInstances", false) &&
                             value(m_generateAs) == AsInstances;
    // Each thread's list is emptied, so an earlier object's entries cannot leak into this one.
    for (auto& planned : m_planned) {
        planned.clear();
    }
    // Fails if evaluating any of the values above reported an error.
    return !hasError();
}

bool hxKobuInstance::readObject(HX::GeoObject& object, int count) {
    // Holding the attribute's shared pointer keeps m_positions valid until endEvaluation resets
    // it.
    m_positionAttribute = object.findAttribute<Imath::V3f>("P");
    if (!m_positionAttribute) {
        return false;
    }
    m_positions = m_positionAttribute->values().data();
    const auto elements = static_cast<std::size_t>(count);
    if (object.type() == HX::Fibres) {
        std::string problem;
        // Spans exist only for fibres; pointsOf and place read them only in that case.
        if (!m_spans.read(object, elements, problem)) {
            reportError(problem);
            return false;
        }
    }
    m_ids = kobu::ElementIds(object, elements);
    m_poses = kobu::FibrePoses(object, elements);
    const auto normals = object.findAttribute<Imath::V3f>("N");
    // Normals are used only when there is at least one per element.
    m_normals =
        normals && normals->values().size() >= elements ? normals->values().data() : nullptr;
    m_s = perElement(object, "s", count);
    m_t = perElement(object, "t", count);
    m_world = object.worldMatrix();
    return true;
}

void hxKobuInstance::collectInherited(const HX::GeoObject& object, int count) {
    m_inherited.clear();
    // The point count lets per-point attributes be told apart from per-element ones.
    const std::size_t points = m_positionAttribute->values().size();
    std::istringstream names(value(m_inherit));
    std::string name;
    // Names are split on single spaces, so "Cd  width" gives "Cd", an empty name that is skipped,
    // and "width".
    while (std::getline(names, name, ' ')) {
        const auto attribute = name.empty() ? nullptr : object.getAttribute(name);
        if (!attribute) {
            continue;
        }
        const std::size_t values = valueCount(*attribute);
        // Only per-element or per-point attributes are kept, and any others are dropped. The flag
        // marks per-point values. When the element and point counts are equal, the attribute is
        // treated as per element.
        if (values == static_cast<std::size_t>(count) || values == points) {
            m_inherited.push_back(
                InheritedAttribute{name, attribute, values != static_cast<std::size_t>(count)});
        }
    }
}

// An inherited name may not match a parent attribute name or any attribute on any source, because
// the copies already carry those.
bool hxKobuInstance::inheritsWithoutClash() {
    for (const InheritedAttribute& entry : m_inherited) {
        const bool parentName =
            std::find(std::begin(MergedCopies::kParentNames), std::end(MergedCopies::kParentNames),
                      entry.name) != std::end(MergedCopies::kParentNames);
        const bool onSource =
            std::any_of(m_sources.begin(), m_sources.end(),
                        [&entry](const auto& source) { return source->hasAttribute(entry.name); });
        if (parentName || onSource) {
            reportError("Can't inherit " + entry.name + " as it already exists on the instance.");
            return false;
        }
    }
    return true;
}

bool hxKobuInstance::plannedCountFits(const HX::GeoObject& object, int count) {
    // This is an upper bound, since the selection can drop copies. For example, 1000 fibres of 20
    // vertices each, instanced to Points with All of 3 sources, gives 20000 places × 3 = 60000
    // copies.
    const bool everyPoint = object.type() == HX::Fibres && value(m_instanceTo) == Points;
    const std::uint64_t places =
        everyPoint ? m_positionAttribute->values().size() : static_cast<std::uint64_t>(count);
    const std::uint64_t perPlace = value(m_sourceObjects) == All ? m_sources.size() : 1;
    const std::uint64_t most = places * perPlace;
    if (most > kMostCopies || !hxKobuFitsInMemory(most * sizeof(GeneratedInstance))) {
        reportError(boost::str(boost::format("Instancing onto %1% could make %2% copies, more than "
                                             "%3% or than memory holds.") %
                               object.name() % most % kMostCopies));
        return false;
    }
    return true;
}

// ---- The parallel loop ---------------------------------------------------------------------

std::pair<std::int64_t, std::int64_t> hxKobuInstance::pointsOf(int element) const {
    // A point or mesh element is a single point: itself.
    if (!m_settings.fibres) {
        return {element, 1};
    }
    const auto fibre = static_cast<std::size_t>(element);
    const std::int64_t ends = m_settings.repeatEnds;
    // repeatEnds vertices are left out at each end of the fibre. With first 10, count 12 and
    // repeatEnds 1, the result is first 11 and 10 points. When count ≤ 2 × repeatEnds, the count
    // is ≤ 0 and the element is skipped.
    const auto first = static_cast<std::int64_t>(m_spans.first(fibre)) + ends;
    return {first, static_cast<std::int64_t>(m_spans.count(fibre)) - 2 * ends};
}

void hxKobuInstance::chooseSources(const RangeState& state,
                                   const GeneratedInstance& planned) const {
    const auto count = static_cast<std::int32_t>(m_sources.size());
    // Each chosen source appends its own copy of the plan, differing only in `source`.
    const auto add = [&](std::int32_t source) {
        state.planned.push_back(planned);
        state.planned.back().source = source;
    };
    switch (m_settings.sourceChoice) {
        case All:
            for (std::int32_t source = 0; source < count; ++source) {
                add(source);
            }
            break;
        // The choice is truncated and capped at the last source. With 3 sources, an expression of
        // 5.7 truncates to 5, and min(2, 5) gives source 2.
        case Expression: {
            // A negative choice places nothing.
            const std::int32_t chosen =
                std::min(count - 1, kobu::saturatingTrunc(state.object.scalar()));
            if (chosen >= 0) {
                add(chosen);
            }
            break;
        }
        case Cycle:
            // Sources are taken in turn by element index. With 3 sources, element 7 gets source 1.
            add(planned.element % count);
            break;
        default:
            // First, and any unknown choice, use source 0.
            add(0);
            break;
    }
}

// Binds the parameter records, the local variables (named as they stand) and the calling thread's
// plan list. That is why each worker builds its own state.
hxKobuInstance::RangeState hxKobuInstance::rangeState(DataBlock& block) {
    return RangeState{block,
                      block.parameter(m_alignment),
                      block.parameter(m_alignmentVariation),
                      block.parameter(m_offset),
                      block.parameter(m_scale),
                      block.parameter(m_scaleVariation),
                      block.parameter(m_twist),
                      block.parameter(m_twistVariation),
                      block.parameter(m_upVector),
                      block.parameter(m_object),
                      block.parameter(m_pointSelection),
                      block.parameter(m_elementPointIndex),
                      block.localVariable("instanceNum", false),
                      block.localVariable("istanceCount", false),
                      block.localVariable("vertexNum", false),
                      block.localVariable("vertexCount", false),
                      m_planned.local()};
}

void hxKobuInstance::computeRange(int begin, int end) {
    RangeState state = rangeState(dataBlock());
    // A worker stops early once any error is reported, including one from another thread.
    for (int i = begin; i < end && !hasError(); ++i) {
        // The group filter is tested on each element's key.
        if (!hasGroupFilter() || inGroup(m_ids.key(static_cast<std::size_t>(i)))) {
            planElement(state, i);
        }
    }
}

void hxKobuInstance::planElement(RangeState& state, int i) {
    const auto element = static_cast<std::size_t>(i);
    const auto [first, points] = pointsOf(i);
    if (points <= 0) {
        return;
    }
    state.block.setElement(i);
    // The vertex is set to the first usable point, so the point index below is evaluated there.
    state.block.setVertex(static_cast<int>(first));
    // Points and meshes have one copy per element; fibres one per vertex or one in all.
    std::int64_t from = 0;
    std::int64_t copies = m_settings.fibres ? points : 1;
    if (m_settings.fibres && m_settings.instanceTo == Elements) {
        // On fibres, Elements makes a single copy, at the point index clamped into the usable
        // points. With 10 points, an index of 15 gives point 9.
        from = std::clamp<std::int64_t>(kobu::saturatingTrunc(state.pointIndex.scalar()), 0,
                                        points - 1);
        copies = 1;
    }
    // The counts are set before the loop, so the selection and placement expressions can read
    // them.
    state.vertexCount.setValue(static_cast<double>(points));
    state.instanceCount.setValue(static_cast<double>(copies));

    GeneratedInstance planned;
    planned.element = i;
    planned.parentS = m_s ? m_s[element] : 0.0f;
    planned.parentT = m_t ? m_t[element] : 0.0f;
    planned.parentId = m_ids.value(element);
    for (std::int64_t j = 0; j < copies; ++j) {
        const std::int64_t vertex = first + from + j;
        state.block.setVertex(static_cast<int>(vertex));
        state.instanceNum.setValue(static_cast<double>(j));
        state.vertexNum.setValue(static_cast<double>(from + j));
        // Only a selection that truncates to exactly 1 keeps a copy. Values such as 0.99 and 2 are
        // dropped.
        if (kobu::saturatingTrunc(state.selection.scalar()) != 1) {
            continue;
        }
        // The sort key orders copies by element key and then copy index: key 42, copy 3 gives
        // 4203.
        planned.sortKey = static_cast<std::int64_t>(m_ids.key(element)) * 100 + j;
        planned.vertex = static_cast<std::int32_t>(vertex);
        planned.instanceNumber = static_cast<std::int32_t>(j);
        // Bent copies are placed by their fibre alone.
        if (!m_settings.deform && !place(state, planned)) {
            // A non-finite transform ends planning for this element; the error then stops the
            // range loop.
            return;
        }
        chooseSources(state, planned);
    }
}

bool hxKobuInstance::place(const RangeState& state, GeneratedInstance& planned) {
    const auto element = static_cast<std::size_t>(planned.element);
    const kobu::FibrePoseFrame pose = m_poses.frame(element);
    // The root is the fibre's first vertex, or the point itself. The vertex is rotated about it by
    // the pose and then moved by the pose's offset.
    const Imath::V3f& root = m_positions[m_settings.fibres ? m_spans.first(element) : element];
    const Imath::V3f posed =
        (m_positions[planned.vertex] - root) * pose.rotation() + root + pose.offset();

    kobu::instance::Placement placement;
    // The offset is added in object space before the world matrix is applied.
    placement.position = (posed + toFloat(state.offset.vector())) * m_world;
    // multDirMatrix applies the world matrix without its translation, as alignment is a direction.
    m_world.multDirMatrix(toFloat(state.alignment.vector()) * pose.rotation(), placement.alignment);
    // The up vector is rotated by the pose only.
    placement.up = toFloat(state.up.vector()) * pose.rotation();
    placement.scale = toFloat(state.scale.vector());
    placement.scaleVariation = static_cast<float>(state.scaleVariation.scalar());
    placement.alignmentVariation = static_cast<float>(state.alignmentVariation.scalar());
    placement.twist = static_cast<float>(state.twist.scalar());
    placement.twistVariation = static_cast<float>(state.twistVariation.scalar());
    placement.axis = m_settings.axis;
    // The element key and the seed go to placementMatrix alongside the variation amounts.
    placement.key = m_ids.key(element);
    placement.seed = m_settings.seed;
    planned.transform = kobu::instance::placementMatrix(placement);
    // A non-finite transform is reported and the copy is not planned.
    if (!isFinite(planned.transform)) {
        reportError(boost::str(boost::format("The copy on vertex %1% of element %2% has a "
                                             "transform that is not finite.") %
                               planned.vertex % planned.element));
        return false;
    }
    return true;
}

// ---- Creation ------------------------------------------------------------------------------

std::vector<hxKobuInstance::GeneratedInstance> hxKobuInstance::sortedPlan() {
    // The total size is counted first, so the merged plan allocates once.
    std::size_t total = 0;
    for (const auto& planned : m_planned) {
        total += planned.size();
    }
    std::vector<GeneratedInstance> plan;
    plan.reserve(total);
    for (auto& planned : m_planned) {
        plan.insert(plan.end(), planned.begin(), planned.end());
        // Each thread's list is replaced by an empty vector, which releases its storage.
        planned = std::vector<GeneratedInstance>();
    }
    // Ordering uses GeneratedInstance's comparison, so the result does not depend on which thread
    // planned each copy.
    tbb::parallel_sort(plan.begin(), plan.end());
    return plan;
}

void hxKobuInstance::endObject() {
    // No copies are built once any error has been reported for this object.
    if (hasError()) {
        return;
    }
    const std::vector<GeneratedInstance> plan = sortedPlan();
    // The plan holds each source's copies together, in creation order.
    std::size_t begin = 0;
    // Splits the sorted plan into runs of equal source, and builds one object for each run.
    while (begin < plan.size()) {
        std::size_t end = begin;
        while (end < plan.size() && plan[end].source == plan[begin].source) {
            ++end;
        }
        createCopies(plan, begin, end);
        begin = end;
    }
}

std::string hxKobuInstance::copyName(const HX::GeoObject& source) const {
    // If an earlier object already produced this name, the current object's name is appended.
    const std::string name = this->name() + "_" + source.name();
    // A second instanced object keeps its copies apart from the first's.
    return output()->getObject(name) ? name + "_" + currentObject()->name() : name;
}

void hxKobuInstance::createCopies(const std::vector<GeneratedInstance>& plan, std::size_t begin,
                                  std::size_t end) {
    const HX::GeoObject& source = *m_sources[static_cast<std::size_t>(plan[begin].source)];
    const GeneratedInstance* copies = plan.data() + begin;
    const MergedCopies merged(source, copies, end - begin);
    const bool asInstances = m_settings.asInstances;
    std::string problem;
    // The merged copies are checked for size before anything is built; on failure the problem is
    // reported and no object is added.
    if (!merged.fits(asInstances, problem)) {
        reportError(problem);
        return;
    }
    HX::GeoObject::Ptr object;
    if (asInstances) {
        object = merged.buildInstances(copyName(source), m_inherited);
        // In instance mode, the source is also registered as an instance source of the output.
        output()->addInstanceSource(m_sources[static_cast<std::size_t>(plan[begin].source)]);
    } else if (m_settings.deform) {
        // Bending uses this object's positions, spans, poses, normals, world matrix and
        // repeatEnds, which readObject and beginObject set.
        kobu::instance::BendingFibres fibres;
        fibres.points = m_positions;
        fibres.spans = &m_spans;
        fibres.poses = &m_poses;
        fibres.normals = m_normals;
        fibres.world = m_world;
        fibres.repeatEnds = static_cast<std::size_t>(m_settings.repeatEnds);
        const kobu::instance::BentPlacer placer(copies, fibres, m_settings.axis);
        object = merged.buildGeometry(copyName(source), placer, m_inherited);
    } else {
        const kobu::instance::RigidPlacer placer(copies);
        object = merged.buildGeometry(copyName(source), placer, m_inherited);
    }
    // The parent attributes are exported under their own names.
    for (const char* parent : MergedCopies::kParentNames) {
        output()->setExportName(object->type(), parent, parent);
    }
    output()->addObject(object);
}
