/*
 * Curls fibres in place. beginObject binds each object's fibre vertices and optional per-fibre
 * "N". It clamps the three randomness amounts and gives every worker a CurlHelix built from them,
 * the Maintain Length flag and the graph's "repeatEnds". computeRange draws one variation per
 * fibre from a stream seeded by the fibre key. The helix then moves the vertices, reading the six
 * shape parameters per vertex. endObject releases the bindings and the helices, so each object
 * starts from fresh state.
 */
#include "nodes/hxKobuCurl.h"

#include <algorithm>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "nodes/common/VertexParameters.h"

namespace {

using Shape = kobu::VertexParameters<hxKobuCurl::kShapeValueCount>;

// Only the x component of each slot is used, and slots are indexed by ShapeValue.
kobu::curl::CurlShape shapeOf(const Shape::Values& values) {
    kobu::curl::CurlShape shape;
    shape.curl = values[hxKobuCurl::Curl].x;
    shape.rootCurl = values[hxKobuCurl::RootCurl].x;
    shape.tipCurl = values[hxKobuCurl::TipCurl].x;
    shape.wavelength = values[hxKobuCurl::Wavelength].x;
    shape.uScale = values[hxKobuCurl::UScale].x;
    shape.vScale = values[hxKobuCurl::VScale].x;
    return shape;
}

}  // namespace

hxKobuCurl::hxKobuCurl() = default;
hxKobuCurl::~hxKobuCurl() = default;

void hxKobuCurl::declareParameters() {
    m_shape[Curl] = addFloatParameter("curl", 0.1f, "Curl").withRange(0.0f, 1.0f);
    m_curlRandom = addFloatParameter("curlRandom", 0.0f, "Curl Random").withRange(0.0f, 1.0f);
    m_phaseRandom = addFloatParameter("phaseRandom", 0.0f, "Phase Random").withRange(0.0f, 1.0f);
    m_shape[RootCurl] = addFloatParameter("rootCurl", 1.0f, "Root Curl").withRange(0.0f, 1.0f);
    m_shape[TipCurl] = addFloatParameter("tipCurl", 1.0f, "Tip Curl").withRange(0.0f, 1.0f);
    // The wavelength parameter is exposed under the name "length".
    m_shape[Wavelength] = addFloatParameter("length", 1.0f, "Length");
    m_lengthRandom = addFloatParameter("lengthRandom", 0.0f, "Length Random").withRange(0.0f, 1.0f);
    m_shape[UScale] = addFloatParameter("uscale", 1.0f, "U Scale");
    m_shape[VScale] = addFloatParameter("vscale", 1.0f, "V Scale");
    m_maintainLength = addBoolParameter("maintainLength", false, "Maintain Length");
}

bool hxKobuCurl::beginObject() {
    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    const std::string problem = m_fibres.bind(fibres, count);
    if (!problem.empty()) {
        reportError(problem);
        return false;
    }
    m_normals = fibres.findAttribute<Imath::V3f>("N");
    // A normal attribute with fewer values than fibres is dropped, and those fibres then start
    // from a zero normal.
    if (m_normals && m_normals->values().size() < count) {
        m_normals.reset();
    }
    m_normalValues = m_normals ? m_normals->values().data() : nullptr;
    // Only the tops are clamped, as the randomness scales signed draws.
    kobu::curl::CurlRandomness randomness;
    randomness.amplitude = std::min(value(m_curlRandom), 1.0f);
    randomness.phase = std::min(value(m_phaseRandom), 1.0f);
    randomness.wavelength = std::min(value(m_lengthRandom), 1.0f);
    const auto graph = this->graph();
    const int trimmedEnds = graph ? graph->intProperty("repeatEnds", 0) : 0;
    m_seed = standardSeed();
    // Replaced per object, so every worker's helix is copied from this object's randomness and
    // settings.
    m_helices = tbb::enumerable_thread_specific<kobu::curl::CurlHelix>(
        kobu::curl::CurlHelix(randomness, value(m_maintainLength), trimmedEnds));
    return true;
}

void hxKobuCurl::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const Shape shape(block, kobu::slotsOf(m_shape));
    // The helix calls this per vertex, and each call reads all six shape records at that vertex.
    const auto shapeAt = [&shape](int vertex) { return shapeOf(shape.at(vertex)); };
    kobu::curl::CurlHelix& helix = m_helices.local();

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t key = m_fibres.key(fibre);
        if (hasGroupFilter() && !inGroup(key)) {
            continue;
        }
        // Seeded only by the key and the node seed, so a fibre gets the same variation whichever
        // worker or range handles it.
        Imath::Rand32 random = HX::elementRandom(key, m_seed);
        const kobu::curl::CurlVariation variation = helix.draw(random);
        const kobu::curl::CurlFibre view{m_fibres.view(fibre),
                                         m_normalValues ? m_normalValues[fibre] : Imath::V3f(0.0f)};
        block.setElement(i);
        // The root vertex is set as the context before the helix evaluates anything.
        block.setVertex(view.firstVertex);
        helix.apply(view, variation, shapeAt);
    }
}

void hxKobuCurl::endObject() {
    // Frees the per-object bindings and per-worker helices; beginObject rebuilds them for the next
    // object.
    m_fibres.clear();
    m_normals.reset();
    m_normalValues = nullptr;
    m_helices.clear();
}
