/*
 * Grows one straight fibre from each point of every particles object. validateInputs picks up the
 * optional groom from input 1 and decides whether it scales lengths by strand length or by a named
 * attribute. beginObject reads the shared settings and sizes one GeneratedFibre record per point.
 * computeRange, run by workers, draws each point's length and vertex count into that point's own
 * record. endObject compacts the records, checks the vertex total against index and memory limits,
 * then creates the fibres object and fills it in parallel; per-object state is cleared after every
 * object and the groom after the evaluation.
 */
#include "nodes/hxKobuGrow.h"

#include <cmath>
#include <limits>

#include <boost/format.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuMemoryBudget.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "geo/LargeArray.h"
#include "nodes/common/FibreExportNames.h"
#include "nodes/grow/ThreadedAssignment.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

// Reported once from endObject; the workers only set a flag when they meet the problem.
constexpr const char* kMissingGroomAttribute = "Input groom is missing the required attribute.";

/// Below this spacing "By Length" would cut a fibre into absurdly many vertices.
constexpr float kShortestSegment = 0.001f;
/// "By Length" never makes fibres of fewer segments than 1 / this share of their length.
constexpr float kLongestSegmentShare = 0.3f;
/// A fibre needing at least this many vertices is counted as this many: far beyond any
/// machine's memory, so the vertex-total check refuses it, and small enough that the
/// arithmetic cannot overflow.
constexpr std::int64_t kVertexCountLimit = std::int64_t(1) << 40;
/// Vertex indices are stored in 32-bit Int attributes ("rootID") and walked with int indices.
constexpr std::uint64_t kMostVertices =
    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
// Only "P" and "strandu" are stored per vertex: 12 + 4 = 16 bytes.
constexpr std::uint64_t kBytesPerVertex = sizeof(Imath::V3f) + sizeof(float);  // "P", "strandu"
/// The per-fibre standard attributes: 4 vectors, 7 scalars and the 9 floats of a rotation.
constexpr std::uint64_t kBytesPerFibre =
    4 * sizeof(Imath::V3f) + 7 * sizeof(float) + 9 * sizeof(float);

// The menu order matches LengthStyle (ReferenceLength 0, ExactLength 1), since the choice index is
// compared with the enum.
const std::vector<std::string> kLengthStyles = {"Use Reference Length (If Available)",
                                                "Use Exact Length"};
// The menu order matches SegmentStyle (ByLength 0, ByCount 1).
const std::vector<std::string> kSegmentStyles = {"By Length", "By Count"};

/// The point's draw ρ pushed through the bias curve: ((β + 1) / 2) ^ (log ρ / −log 2). The
/// logarithm is taken in single precision and divided in double precision, and the exponent
/// is rounded to single before the power, so that every program evaluating the same groom
/// grows the same lengths, bit for bit. A bias of 0 gives ρ back (up to rounding).
float biasedDraw(float rho, float bias) {
    // Example: a bias of 1 gives base 1, so every draw becomes 1. A bias of −1 gives base 0, so
    // every draw below 1 becomes 0.
    const float base = (bias + 1.0f) * 0.5f;
    const float logRho = std::log(rho);
    const auto exponent = static_cast<float>(static_cast<double>(logRho) / -0.693147180559945);
    return std::pow(base, exponent);
}

// Clamps at the largest uint64 instead of wrapping, so a huge total still fails the kMostVertices
// check. The callers only pass positive counts.
std::uint64_t saturatingAdd(std::uint64_t total, std::int64_t count) {
    const auto increment = static_cast<std::uint64_t>(count);
    return total > std::numeric_limits<std::uint64_t>::max() - increment
               ? std::numeric_limits<std::uint64_t>::max()
               : total + increment;
}

/// Keeps the records that grew a fibre, in point order, and gives each its first vertex.
/// Returns the vertex total.
std::uint64_t layOutFibres(std::vector<kobu::grow::GeneratedFibre>& fibres) {
    // Compacts in place: record i moves to slot kept ≤ i, so no record is overwritten before it is
    // read. Example: counts {12, 0, 12} leave two records with first vertices 0 and 12 and a total
    // of 24.
    std::size_t kept = 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < fibres.size(); ++i) {
        if (fibres[i].vertexCount == 0) {
            continue;
        }
        fibres[i].firstVertex = total;
        total = saturatingAdd(total, fibres[i].vertexCount);
        fibres[kept++] = fibres[i];
    }
    fibres.resize(kept);
    return total;
}

/// The non-empty names of a space-separated list; runs of spaces separate like one.
std::vector<std::string> splitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < list.size()) {
        // find returns npos after the last name, which min clamps to the size. Example: "  Cd  id
        // " yields {"Cd", "id"}.
        const std::size_t stop = std::min(list.find(' ', start), list.size());
        if (stop > start) {
            names.push_back(list.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return names;
}

}  // namespace

hxKobuGrow::hxKobuGrow() = default;
hxKobuGrow::~hxKobuGrow() = default;

void hxKobuGrow::declareParameters() {
    // The direction is an expression, evaluated per point in computeRange.
    m_direction = addVectorExpressionParameter("direction", "$N", "Direction");
    m_lengthMin = addFloatParameter("lengthMin", 1.0f, "Minimum Length").withRange(0.0f, 2.0f);
    m_lengthMax = addFloatParameter("lengthMax", 1.0f, "Maximum Length").withRange(0.0f, 2.0f);
    m_lengthMultiplier = addFloatParameter("lengthMultiplier", 1.0f, "Length Multiplier");
    m_lengthBias = addFloatParameter("lengthBias", 0.0f, "Length Bias").withRange(-1.0f, 1.0f);
    // A space-separated list of attribute names handed to the fibre assignment; see splitNames.
    m_inherit = addStringParameter("inherit", "", "Inherit Attributes");
    // The default "length" scales by the strands' lengths instead of by a per-strand attribute.
    m_groomAttribute = addStringParameter("groomAttribute", "length", "Groom Attribute");
    beginGroup("Geometry");
    m_lengthStyle =
        addIntParameter("lengthStyle", ReferenceLength, "Length Style").withChoices(kLengthStyles);
    m_segmentStyle = addIntParameter("segmentStyle", ByCount, "Segment Creation Style")
                         .withChoices(kSegmentStyles);
    m_segmentCount = addIntParameter("segmentCount", 10, "Segement Count");
    m_segmentLength =
        addFloatParameter("segmentLength", 0.5f, "Segment Length").withRange(0.001f, 1.0f);
}

// A groom with no strands stops the evaluation; with no groom at all, the lengths are left
// unscaled.
bool hxKobuGrow::validateInputs(bool) {
    m_groom.reset();
    if (const auto groomData = input(1)) {
        m_groom = groomData->strandSystem();
    }
    if (m_groom && m_groom->strandCount() == 0) {
        return false;
    }
    chooseGroomSource();
    return true;
}

void hxKobuGrow::chooseGroomSource() {
    m_groomSource = GroomSource();
    if (!m_groom) {
        return;
    }
    const std::string attribute = value(m_groomAttribute);
    // Guide sets always scale by length, whatever attribute is named. "lengthWeight" is then
    // optional, so only a named attribute can be reported as missing.
    m_groomSource.byLength = attribute == "length" || m_groom->isGuideSet();
    m_groomSource.values = m_groom->attribute(m_groomSource.byLength ? "lengthWeight" : attribute);
    m_groomSource.valueArray = m_groomSource.values ? &m_groomSource.values->values() : nullptr;
    m_groomSource.missingAttribute = !m_groomSource.byLength && !m_groomSource.values;
}

bool hxKobuGrow::beginObject() {
    const HX::GeoObject& particles = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(particles));
    // Refuses the object before allocating anything when the per-point records alone would not fit
    // in memory.
    if (!hxKobuFitsInMemory(count * sizeof(kobu::grow::GeneratedFibre))) {
        reportError(boost::str(boost::format("Cannot grow fibres from the %1% points of %2%: "
                                             "more memory than this machine has.") %
                               count % particles.name()));
        return false;
    }
    readObjectSettings();
    if (hasError()) {
        return false;
    }
    m_ids = kobu::ElementIds(particles, count);
    // The influence slots, which give each point its weighted groom strands, are built only when a
    // groom is present.
    m_slots = m_groom ? kobu::InfluenceSlots(strandSystemState(), m_groom->strandCount(), count)
                      : kobu::InfluenceSlots();
    m_fibres.clear();
    HX::resizeLargeArray(m_fibres, count);
    m_groomAttributeMissing = false;
    m_directionNotFinite = false;
    return true;
}

// Reads the parameters and graph properties once on the evaluating thread, so the workers only
// read m_settings. Without a graph, the global length is 1 and there are no repeated ends.
void hxKobuGrow::readObjectSettings() {
    const auto graph = this->graph();
    m_settings.lengthStyle = value(m_lengthStyle);
    m_settings.segmentStyle = value(m_segmentStyle);
    // A fibre has at least one segment: counts below 1 would divide by zero or below.
    m_settings.segmentCount = std::max(value(m_segmentCount), 1);
    const float segmentLength = value(m_segmentLength);
    // Example: a segment length of 0.0005 is raised to 0.001.
    m_settings.segmentLength = segmentLength > kShortestSegment ? segmentLength : kShortestSegment;
    m_settings.globalLength = graph ? graph->floatProperty("length", 1.0f) : 1.0f;
    // Negative repeated ends would let a fibre write into its neighbour's vertices.
    m_settings.repeatEnds = graph ? std::max(graph->intProperty("repeatEnds", 0), 0) : 0;
    m_settings.seed = standardSeed();
}

// Each iteration writes only m_fibres[point]. vertexCount is zeroed first, so any point skipped
// below grows no fibre and is dropped by layOutFibres.
void hxKobuGrow::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& direction = block.parameter(m_direction);
    const ParameterRecord& lengthMin = block.parameter(m_lengthMin);
    const ParameterRecord& lengthMax = block.parameter(m_lengthMax);
    const ParameterRecord& lengthBias = block.parameter(m_lengthBias);
    const ParameterRecord& lengthMultiplier = block.parameter(m_lengthMultiplier);

    for (int i = begin; i < end; ++i) {
        const auto point = static_cast<std::size_t>(i);
        kobu::grow::GeneratedFibre& fibre = m_fibres[point];
        fibre.vertexCount = 0;
        const std::int32_t key = m_ids.key(point);
        if (hasGroupFilter() && !inGroup(key)) {
            continue;
        }
        block.setElement(i);
        block.setVertex(i);
        Imath::V3f unitDirection(direction.vector());
        // A direction such as 0/0 would put NaN coordinates into every vertex of the fibre.
        if (!std::isfinite(unitDirection.x) || !std::isfinite(unitDirection.y) ||
            !std::isfinite(unitDirection.z)) {
            m_directionNotFinite = true;
            continue;
        }
        unitDirection.normalize();

        // The stream is seeded from the point's id key and the node seed, so a point draws the
        // same value whichever thread or range handles it.
        Imath::Rand32 random = HX::elementRandom(key, m_settings.seed);
        const float x = biasedDraw(random.nextf(), static_cast<float>(lengthBias.scalar()));
        const auto a = static_cast<float>(lengthMin.scalar());
        const auto b = static_cast<float>(lengthMax.scalar());
        const auto multiplier = static_cast<float>(lengthMultiplier.scalar());

        float groom = 1.0f;
        if (m_groom) {
            if (m_groomSource.missingAttribute) {
                m_groomAttributeMissing = true;
                // Ends the whole range at once: endObject reports the missing attribute and
                // discards every fibre of the object.
                return;
            }
            groom = groomFactor(point);
        }
        // Example: draw 0.25, minimum 1, maximum 2, multiplier 1, global length 1 and groom 1 give
        // 0.75 + 0.5 = 1.25.
        const float length =
            ((1.0f - x) * a + x * b) * multiplier * m_settings.globalLength * groom;
        // NaN and infinite lengths (from absurd parameters) cannot be cut into vertices.
        if (!(length > 0.0f) || !std::isfinite(length)) {
            continue;
        }
        fibre.vertexCount = vertexCount(length, fibre.segmentLength);
        fibre.length = length;
        fibre.point = static_cast<std::uint32_t>(point);
        fibre.direction = unitDirection;
    }
}

// Divides only when the total weight exceeds 1, so weak influence is never scaled up. Example: one
// strand of weight 0.5, length weight 1 and reference length 2 gives factor 1 and total weight
// 0.25, so 1 is returned as is.
float hxKobuGrow::groomFactor(std::size_t point) const {
    const std::vector<float>* values = m_groomSource.valueArray;
    const auto valueOf = [values](std::size_t strand, float fallback) {
        return values && strand < values->size() ? (*values)[strand] : fallback;
    };
    float factor = 0.0f;
    float totalWeight = 0.0f;
    if (m_groomSource.byLength) {
        const bool exact = m_settings.lengthStyle == ExactLength;
        m_slots.visit(point, [&](std::size_t strand, float weight) {
            const float lengthWeight = valueOf(strand, 1.0f);
            const hxKobuStrand& s = m_groom->strand(strand);
            // "Use Exact Length" takes the strand's current length; any other style takes its
            // reference length.
            factor += weight * lengthWeight * (exact ? s.length() : s.referenceLength());
            totalWeight += weight * weight * lengthWeight;
        });
    } else if (values) {
        // In attribute mode, a blend with fallback 0 supplies the weighted sum and the total
        // weight.
        const kobu::InfluenceSlots::Blend blend = m_slots.blend(point, *values, 0.0f);
        factor = blend.sum;
        totalWeight = blend.totalWeight;
    }
    return totalWeight > 1.0f ? factor / totalWeight : factor;
}

std::int64_t hxKobuGrow::vertexCount(float length, float& segmentLength) const {
    std::int64_t regular = 0;  // the vertices between the repeated ends
    if (m_settings.segmentStyle == ByLength) {
        // Capping the spacing at 0.3 of the length gives even short fibres several segments.
        // Example: length 1 with spacing 0.5 uses 0.3, so 3.33 segments become 3 + 1 + 1 = 5
        // vertices.
        const float longest = kLongestSegmentShare * length;
        segmentLength = m_settings.segmentLength <= longest ? m_settings.segmentLength : longest;
        const float segments = length / segmentLength;
        if (segments < static_cast<float>(kVertexCountLimit)) {
            const auto whole = static_cast<std::int64_t>(segments);
            // A fractional count adds one vertex for a shorter last segment. Example: length 2.2
            // at 0.5 gives 4.4 segments and 6 vertices; length 2 gives 4 segments and 5 vertices.
            regular = whole + 1 + (segments != static_cast<float>(whole) ? 1 : 0);
        } else {
            regular = kVertexCountLimit;
        }
    } else {
        // Example: 10 segments on a fibre of length 2 are 0.2 apart, with 11 vertices.
        segmentLength = length / static_cast<float>(m_settings.segmentCount);
        regular = m_settings.segmentCount + 1;
    }
    // Each repeat adds one extra vertex at each end of the fibre.
    return regular + 2 * m_settings.repeatEnds;
}

void hxKobuGrow::endObject() {
    // Non-finite directions are reported, but the other points still grow; a missing groom
    // attribute, by contrast, discards the whole object.
    if (m_directionNotFinite) {
        reportError("The direction is not a finite vector for some points of " +
                    currentObject()->name() + "; no fibre grows from them.");
    }
    if (m_groomAttributeMissing) {
        reportError(kMissingGroomAttribute);
        clearObjectState();
        return;
    }
    // The lengths are drawn: the groom's influences on the points are not read again.
    m_slots = kobu::InfluenceSlots();
    releaseStrandInfluences();
    HX::GeoObject& particles = *currentObject();
    const std::uint64_t vertexTotal = layOutFibres(m_fibres);
    const std::vector<std::string> inherited = splitNames(value(m_inherit));
    // An object whose points were all skipped gets no fibres object at all.
    if (m_fibres.empty() || !checkVertexTotal(vertexTotal, inherited.size())) {
        clearObjectState();
        return;
    }

    const auto graph = this->graph();
    // The fibres object is named after the particles object and this node, and it is added to the
    // output before it is filled.
    auto fibres = std::make_shared<HX::GeoObject>(particles.name() + "_" + name(), HX::Fibres);
    output()->addObject(fibres);
    fibres->setTime(graph ? graph->time() : output()->time());
    fibres->setMetaData("source_object", particles.getMetaData("source_object", ""));
    // The world matrix is copied only when the particles carry "ws"; otherwise the fibres keep
    // their own.
    if (particles.hasAttribute("ws")) {
        fibres->setWorldMatrix(particles.worldMatrix());
    }

    // The assignment receives the compacted records, each with its first vertex, together with the
    // vertex total. The loop hands it ranges of fibre indices with a grain size of 1, and the
    // affinity partitioner is a member so that it is reused across objects.
    const kobu::grow::ThreadedAssignment assignment(particles, *fibres, m_fibres, vertexTotal,
                                                    m_settings.repeatEnds, inherited);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, m_fibres.size(), 1),
        [&assignment](const tbb::blocked_range<std::size_t>& range) { assignment(range); },
        m_assignmentPartitioner);

    kobu::recordFibreExportNames(*output());
    clearObjectState();
}

bool hxKobuGrow::checkVertexTotal(std::uint64_t vertexTotal, std::size_t inheritedCount) {
    const std::string& source = currentObject()->name();
    // The index limit is checked first, which also keeps the byte product below from overflowing.
    if (vertexTotal > kMostVertices) {
        reportError(boost::str(boost::format("Cannot grow %1% vertices from %2%: a fibres object "
                                             "indexes at most %3% vertices.") %
                               vertexTotal % source % kMostVertices));
        return false;
    }
    const std::uint64_t fibreBytes = kBytesPerFibre + inheritedCount * sizeof(Imath::V3f);
    // Example: 1,000 fibres of 12 vertices with no inherited attributes need 12,000 × 16 + 1,000 ×
    // 112 = 304,000 bytes.
    const std::uint64_t bytes = vertexTotal * kBytesPerVertex + m_fibres.size() * fibreBytes;
    if (!hxKobuFitsInMemory(bytes)) {
        reportError(boost::str(boost::format("Cannot grow %1% vertices from %2%: more memory than "
                                             "this machine has.") %
                               vertexTotal % source));
        return false;
    }
    return true;
}

void hxKobuGrow::clearObjectState() {
    m_fibres.clear();
    // Releases the records' memory between objects, not only their contents.
    m_fibres.shrink_to_fit();
    m_ids = kobu::ElementIds();
    m_slots = kobu::InfluenceSlots();
    m_groomAttributeMissing = false;
    m_directionNotFinite = false;
}

// The groom lasts the whole evaluation, so it is released only here and not per object.
void hxKobuGrow::endEvaluation() {
    m_groom.reset();
    m_groomSource = GroomSource();
}
