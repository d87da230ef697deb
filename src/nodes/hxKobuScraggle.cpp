/*
 * Displaces the vertices of chosen fibres in place, one fibre per loop step on worker threads.
 * beginObject binds the fibre vertices and the rest roots and normals, checks there is one of each
 * per fibre, fixes the per-evaluation settings and gives every thread its own path; computeRange
 * draws one random number per fibre that both selects the fibre and scales its push, then lets the
 * path move the vertices and report the new length. endObject drops every per-object binding.
 * computeRange reads the rest attributes beginObject checked, so it runs only after a successful
 * beginObject.
 */
#include "nodes/hxKobuScraggle.h"

#include <algorithm>

#include <boost/format.hpp>

#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "nodes/common/VertexParameters.h"

namespace {

using Shape = kobu::VertexParameters<hxKobuScraggle::kShapeValueCount>;

// Each shape parameter is read from a per-vertex value whose x component carries the float.
kobu::scraggle::ScraggleShape shapeOf(const Shape::Values& values) {
    kobu::scraggle::ScraggleShape shape;
    shape.scraggle = values[hxKobuScraggle::Scraggle].x;
    shape.rootScraggle = values[hxKobuScraggle::RootScraggle].x;
    shape.tipScraggle = values[hxKobuScraggle::TipScraggle].x;
    shape.multiplier = values[hxKobuScraggle::Multiplier].x;
    shape.frequency = values[hxKobuScraggle::Frequency].x;
    shape.shift = values[hxKobuScraggle::Shift].x;
    return shape;
}

}  // namespace

hxKobuScraggle::hxKobuScraggle() = default;
hxKobuScraggle::~hxKobuScraggle() = default;

void hxKobuScraggle::declareParameters() {
    m_shape[Scraggle] = addFloatParameter("scraggle", 0.1f, "Scraggle").withRange(0.0f, 2.0f);
    m_shape[RootScraggle] =
        addFloatParameter("rootScraggle", 1.0f, "Root Scraggle").withRange(0.0f, 1.0f);
    m_shape[TipScraggle] =
        addFloatParameter("tipScraggle", 1.0f, "Tip Scraggle").withRange(0.0f, 1.0f);
    m_shape[Multiplier] = addFloatParameter("scraggleMultiplier", 1.0f, "Scraggle Multiplier");
    m_scraggleRandom =
        addFloatParameter("scraggleRandom", 0.0f, "Scraggle Random").withRange(0.0f, 1.0f);
    m_shape[Frequency] = addFloatParameter("scraggleFrequency", 3.0f, "Scraggle Frequency");
    m_shape[Shift] = addFloatParameter("scraggleShift", 0.0f, "Scraggle Shift");
    m_maintainLength = addBoolParameter("maintainLength", true, "Maintain Length");
    m_percent = addFloatParameter("percent", 1.0f, "Percentage").withRange(0.0f, 1.0f);
}

bool hxKobuScraggle::beginObject() {
    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    std::string problem = m_fibres.bind(fibres, count);
    m_restRoots = fibres.findAttribute<Imath::V3f>("Pref");
    m_restNormals = fibres.findAttribute<Imath::V3f>("Nref");
    // The rest check runs only when binding succeeded, so a binding problem is the one reported;
    // each rest attribute needs at least one value per fibre, and extra values are allowed.
    if (problem.empty() && (!m_restRoots || m_restRoots->values().size() < count ||
                            !m_restNormals || m_restNormals->values().size() < count)) {
        problem = boost::str(boost::format("%1% has no rest pose (\"Pref\" and \"Nref\" for each "
                                           "of its %2% fibres) to scraggle from.") %
                             fibres.name() % count);
    }
    if (!problem.empty()) {
        reportError(problem);
        return false;
    }
    const auto lengths = fibres.findAttribute<float>("length");
    // Lengths are rewritten only when "length" holds exactly one value per fibre; any other size
    // leaves the attribute untouched.
    m_lengths =
        lengths && lengths->values().size() == count ? lengths->writableValues().data() : nullptr;
    // Only the top is clamped: a negative randomness strengthens fibres instead.
    m_randomness = std::min(value(m_scraggleRandom), 1.0f);
    m_percentValue = value(m_percent);
    m_seed = standardSeed();
    // Each thread copies this path on first use, so workers never share path scratch, and all
    // copies share the maintain-length setting.
    m_paths = tbb::enumerable_thread_specific<kobu::scraggle::ScragglePath>(
        kobu::scraggle::ScragglePath(value(m_maintainLength)));
    return true;
}

void hxKobuScraggle::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const Shape shape(block, kobu::slotsOf(m_shape));
    // The path calls this per vertex index; the values come from the data block, so its element
    // must already be bound.
    const auto shapeAt = [&shape](int vertex) { return shapeOf(shape.at(vertex)); };
    kobu::scraggle::ScragglePath& path = m_paths.local();
    const std::vector<Imath::V3f>& restRoots = m_restRoots->values();
    const std::vector<Imath::V3f>& restNormals = m_restNormals->values();

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t key = m_fibres.key(fibre);
        if (hasGroupFilter() && !inGroup(key)) {
            continue;
        }
        // The stream is keyed by the fibre's key and the seed, so a fibre gets the same draw
        // whichever thread or range handles it.
        Imath::Rand32 random = HX::elementRandom(key, m_seed);
        const float draw = random.nextf();
        // With percent 0.3, fibres whose draw is at most 0.3 are changed, about 30% of them.
        if (draw > m_percentValue) {
            continue;
        }
        const kobu::scraggle::ScraggleFibre view{m_fibres.view(fibre), fibre, restRoots[fibre],
                                                 restNormals[fibre]};
        // Binding the element and its first vertex before apply lets the parameters evaluate for
        // this fibre.
        block.setElement(i);
        block.setVertex(view.firstVertex);
        // Strength is 1 - draw * randomness: draw 0.25 and randomness 0.8 give 0.8; randomness -1
        // and draw 0.5 give 1.5.
        const float length = path.apply(view, 1.0f - draw * m_randomness, shapeAt);
        if (m_lengths) {
            m_lengths[fibre] = length;
        }
    }
}

void hxKobuScraggle::endObject() {
    // Releases this object's bindings; beginObject makes a fresh set of paths for the next object.
    m_fibres.clear();
    m_restRoots.reset();
    m_restNormals.reset();
    m_lengths = nullptr;
    m_paths.clear();
}
