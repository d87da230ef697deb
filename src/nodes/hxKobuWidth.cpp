#include "nodes/hxKobuWidth.h"

#include <algorithm>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "geo/LargeArray.h"
#include "nodes/common/FibreSpans.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

using ProfileValue = hxKobuWidth::ProfileValue;

/// Keeps the blend finite when the tip and base parameters coincide: the profile then steps
/// from the base to the tip width at that parameter.
constexpr float kParameterEpsilon = 1.0f / 8388608.0f;  // 2^-23

/// The profile parameters when none of them changes along a fibre: read once per range, which
/// makes the per-value work plain arithmetic.
struct FixedProfile {
    float values[hxKobuWidth::kProfileValueCount];

    void bindVertex(int) const {}
    float operator[](ProfileValue value) const { return values[value]; }
};

/// The profile parameters evaluated for each vertex through the thread's block.
struct EvaluatedProfile {
    hxKobuNode::DataBlock* block;
    const hxKobuNode::ParameterRecord* records[hxKobuWidth::kProfileValueCount];

    void bindVertex(int vertex) const { block->setVertex(vertex); }
    float operator[](ProfileValue value) const {
        return static_cast<float>(records[value]->scalar());
    }
};

/// The width at parameter `u` along a fibre whose width factor is `factor`.
template <typename Profile>
float profileWidth(const Profile& profile, float u, float factor) {
    const float base = profile[hxKobuWidth::BaseParameter];
    const float beyondBase = u - base;
    // Before the base parameter the blend is 0; testing first also spares 0 / 0 when the tip
    // sits 2^-23 before the base.
    float x = beyondBase > 0.0f
                  ? beyondBase / (profile[hxKobuWidth::TipParameter] - base + kParameterEpsilon)
                  : 0.0f;
    x = std::min(x, 1.0f);
    return ((1.0f - x) * profile[hxKobuWidth::BaseWidth] + x * profile[hxKobuWidth::TipWidth]) *
           factor * profile[hxKobuWidth::Multiplier];
}

/// One fibre: its vertices and the slice of "width" it fills.
struct FibreSlice {
    const Imath::V3f* positions;
    std::size_t vertexCount;
    int firstVertex;
    float* widths;
    std::size_t valueCount;
};

/// Fills a fibre's width values; `squaredLengths` is the thread's scratch.
template <typename Profile>
void fillWidths(const Profile& profile, const FibreSlice& fibre, bool varying, float factor,
                HX::ScratchVector<float>& squaredLengths) {
    // The profile runs along the summed squared segment lengths, not the arc length.
    const std::size_t n = fibre.vertexCount;
    squaredLengths.resize(n);
    squaredLengths[0] = 0.0f;
    for (std::size_t j = 1; j < n; ++j) {
        squaredLengths[j] =
            squaredLengths[j - 1] + (fibre.positions[j] - fibre.positions[j - 1]).length2();
    }
    const float total = squaredLengths[n - 1];
    const auto widthAt = [&](std::size_t vertex) {
        profile.bindVertex(fibre.firstVertex + static_cast<int>(vertex));
        const float u = total > 0.0f ? std::min(squaredLengths[vertex] / total, 1.0f) : 0.0f;
        return profileWidth(profile, u, factor);
    };

    // Vertex mode steps by exactly 1; varying mode spreads the n − 2 values over the fibre and
    // blends the two vertices around each. The clamp keeps rounding in the running position
    // from ever reaching past the last vertex pair.
    const float step = static_cast<float>(n) / static_cast<float>(fibre.valueCount);
    const std::size_t lastVertex = varying ? n - 2 : n - 1;
    float position = 0.0f;
    for (std::size_t k = 0; k < fibre.valueCount; ++k) {
        const std::size_t vertex = std::min(static_cast<std::size_t>(position), lastVertex);
        float width = widthAt(vertex);
        if (varying) {
            const float fraction = std::min(position - static_cast<float>(vertex), 1.0f);
            width = widthAt(vertex + 1) * fraction + (1.0f - fraction) * width;
        }
        // The minimum first, so that a NaN width also ends at the minimum; the minimum itself
        // is never below 0 (nor NaN), so no width is negative.
        fibre.widths[k] = std::max(std::max(0.0f, profile[hxKobuWidth::MinimumWidth]), width);
        position += step;
    }
}

}  // namespace

hxKobuWidth::hxKobuWidth() = default;
hxKobuWidth::~hxKobuWidth() = default;

void hxKobuWidth::declareParameters() {
    m_profile[Multiplier] =
        addFloatParameter("widthMultiplier", 1.0f, "Width Multiplier").withRange(0.0f, 1.0f);
    m_widthRandom = addFloatParameter("widthRandom", 0.0f, "Width Random").withRange(0.0f, 1.0f);
    m_profile[BaseWidth] = addFloatParameter("baseWidth", 0.2f, "Base Width").withRange(0.0f, 1.0f);
    m_profile[BaseParameter] =
        addFloatParameter("baseParameter", 0.0f, "Base Parameter").withRange(0.0f, 1.0f);
    m_profile[TipWidth] = addFloatParameter("tipWidth", 0.1f, "Tip Width").withRange(0.0f, 1.0f);
    m_profile[TipParameter] =
        addFloatParameter("tipParameter", 1.0f, "Tip Parameter").withRange(0.0f, 1.0f);
    m_profile[MinimumWidth] = addFloatParameter("minimumWidth", 0.00001f, "Minimum Width");
}

bool hxKobuWidth::validateInputs(bool) {
    output()->setExportName(HX::Fibres, "width", "width");
    m_groom.reset();
    m_groomWidths.reset();
    const auto groomData = input(1);
    const auto system = groomData ? groomData->strandSystem() : nullptr;
    // Only a groom carrying strand widths scales the fibres; anything else is ignored.
    if (system && system->systemType() == hxKobuStrandSystem::Groom) {
        m_groomWidths = system->attribute("width");
        if (m_groomWidths) {
            m_groom = system;
        }
    }
    return true;
}

bool hxKobuWidth::beginObject() {
    const auto graph = this->graph();
    m_varying = graph && graph->intProperty("varyingInterp", 0) == 1;
    m_globalWidth = graph ? graph->floatProperty("width", 1.0f) : 1.0f;
    m_seed = standardSeed();

    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    if (!buildLayout(fibres, count)) {
        return false;
    }
    fibres.removeAttribute("width");
    std::vector<float>& widths =
        fibres.createAttribute<float>("width", 0, HX::Static)->writableValues();
    HX::resizeLargeArray(widths, m_layout.offsets.back());
    m_widths = widths.data();
    m_ids = kobu::ElementIds(fibres, count);
    m_slots = m_groom ? kobu::InfluenceSlots(strandSystemState(), m_groom->strandCount(), count)
                      : kobu::InfluenceSlots();
    m_groomWidthValues = m_groom ? &m_groomWidths->values() : nullptr;
    return true;
}

bool hxKobuWidth::buildLayout(const HX::GeoObject& fibres, std::size_t fibreCount) {
    static const std::vector<Imath::V3f> kNoPositions;
    const auto positions = fibres.findAttribute<Imath::V3f>("P");
    const auto counts = fibres.findAttribute<std::int32_t>("numVertices");
    const auto roots = fibres.findAttribute<std::int32_t>("rootID");
    m_layout.positions = positions ? &positions->values() : &kNoPositions;
    m_layout.vertexCounts = counts ? &counts->values() : nullptr;
    m_layout.firstVertices.clear();
    m_layout.offsets.clear();
    HX::resizeLargeArray(m_layout.firstVertices, fibreCount);
    HX::resizeLargeArray(m_layout.offsets, fibreCount + 1);

    const auto pointCount = static_cast<std::int64_t>(m_layout.positions->size());
    kobu::FibreSpan bad;
    const std::size_t stop = kobu::walkFibreSpans(
        m_layout.vertexCounts ? m_layout.vertexCounts->data() : nullptr,
        kobu::valuesForEach(roots, fibreCount), fibreCount, pointCount, bad,
        [this](std::size_t f, const kobu::FibreSpan& span) {
            m_layout.firstVertices[f] = span.first;
            // Varying values are two fewer than vertices; a fibre of fewer than 2 vertices has
            // none.
            const std::int64_t values =
                m_varying ? std::max<std::int64_t>(span.count - 2, 0) : span.count;
            m_layout.offsets[f + 1] = m_layout.offsets[f] + static_cast<std::size_t>(values);
        });
    if (stop < fibreCount) {
        reportError(kobu::fibreSpanProblem(fibres.name(), stop, bad, pointCount));
        return false;
    }
    return true;
}

void hxKobuWidth::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& widthRandom = block.parameter(m_widthRandom);
    EvaluatedProfile evaluated{&block, {}};
    FixedProfile fixed{};
    bool isFixed = true;
    for (int value = 0; value < kProfileValueCount; ++value) {
        const ParameterRecord& record = block.parameter(m_profile[value]);
        evaluated.records[value] = &record;
        fixed.values[value] = static_cast<float>(record.scalar());
        isFixed = isFixed && record.isConstant();
    }
    HX::ScratchVector<float>& squaredLengths = m_profiles.local();

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::size_t firstValue = m_layout.offsets[fibre];
        const std::size_t valueCount = m_layout.offsets[fibre + 1] - firstValue;
        if (valueCount == 0) {
            continue;
        }
        const auto root = static_cast<std::size_t>(m_layout.firstVertices[fibre]);
        block.setElement(i);
        block.setVertex(static_cast<int>(root));

        Imath::Rand32 random = HX::elementRandom(m_ids.key(fibre), m_seed);
        const auto randomness = static_cast<float>(widthRandom.scalar());
        const float groom = m_groom ? groomFactor(fibre) : 1.0f;
        const float draw = random.nextf();
        const float factor = (draw * randomness + (1.0f - randomness)) * m_globalWidth * groom;

        const FibreSlice slice{m_layout.positions->data() + root,
                               static_cast<std::size_t>((*m_layout.vertexCounts)[fibre]),
                               static_cast<int>(root), m_widths + firstValue, valueCount};
        if (isFixed) {
            fillWidths(fixed, slice, m_varying, factor, squaredLengths);
        } else {
            fillWidths(evaluated, slice, m_varying, factor, squaredLengths);
        }
    }
}

float hxKobuWidth::groomFactor(std::size_t fibre) const {
    return m_slots.blend(fibre, *m_groomWidthValues, 0.0f).sum;
}

void hxKobuWidth::endEvaluation() {
    m_groom.reset();
    m_groomWidths.reset();
    m_groomWidthValues = nullptr;
    m_layout = FibreLayout();
    m_ids = kobu::ElementIds();
    m_slots = kobu::InfluenceSlots();
    m_widths = nullptr;
}
