/*
 * Turns toggled groups of shading parameters into attributes on fibres. declareParameters builds
 * the group table, where each channel ties one parameter slot to an attribute name and an export
 * name. beginObject turns the channels of switched-on groups into targets pointing at attribute
 * storage sized for this object; computeRange evaluates each target's parameter at every vertex or
 * at the fibre's root and writes the value; endEvaluation drops targets, spans and ids. Targets
 * point into the group table, so that table must not change between beginObject and computeRange.
 */
#include "nodes/hxKobuShader.h"

#include <algorithm>

#include "engine/hxKobuNodeDataBlock.h"

namespace {

/// The values of attribute `name` of `object` (element type `T`), made when missing or of
/// another type, and sized to `count`: existing values are kept where they fit, new ones are 0.
template <typename T>
T* sizedValues(HX::GeoObject& object, const std::string& name, std::size_t count) {
    auto attribute = object.findAttribute<T>(name);
    if (!attribute) {
        attribute = object.createAttribute<T>(name, 0, HX::Static);
    }
    std::vector<T>& values = attribute->writableValues();
    // Padding or trimming keeps the leading values: 3 existing values resized to 5 gain two zeros,
    // resized to 2 lose the last.
    values.resize(count, T(0));
    // The pointer is into the attribute's vector and stays valid only while that vector is not
    // resized.
    return values.data();
}

}  // namespace

hxKobuShader::hxKobuShader() = default;
hxKobuShader::~hxKobuShader() = default;

void hxKobuShader::declareParameters() {
    // Clearing lets a repeated declaration rebuild the table; the six groups below fit the
    // reservation, so adding them never moves an earlier group.
    m_groups.clear();
    m_groups.reserve(6);
    using Imath::V3f;
    Group& colour = addGroup(addBoolParameter("doColor", true, "Color"));
    // The only channel declared per vertex; every other channel takes the default per-fibre
    // setting.
    addChannel(colour, addColorParameter("diffuseColor", V3f(1.0f), "Diffuse Color"),
               "diffuse_color", true);

    Group& hsv = addGroup(addBoolParameter("doHsv", false, "Adjust HSV"));
    addChannel(hsv, addColorParameter("hsvAdjust", V3f(0.0f), "HSV Adjustment"), "hsv_adjust");

    Group& shift = addGroup(addBoolParameter("doShift", false, "Color Shift"));
    addChannel(shift,
               addFloatParameter("maxHueShift", 0.05f, "Max Hue Shift").withRange(0.0f, 1.0f),
               "max_hue_shift");
    addChannel(
        shift,
        addFloatParameter("maxSatShift", 0.05f, "Max Saturation Shift").withRange(0.0f, 1.0f),
        "max_sat_shift");
    addChannel(shift,
               addFloatParameter("maxValShift", 0.05f, "Max Value Shift").withRange(0.0f, 1.0f),
               "max_val_shift");

    Group& occlusion = addGroup(addBoolParameter("doOcclusion", false, "Occlusion"));
    addChannel(occlusion, addColorParameter("occlusionColor", V3f(0.7f), "Occlusion Color"),
               "occlusion_color");

    Group& opacity = addGroup(addBoolParameter("doOpacity", false, "Opacity"));
    addChannel(opacity, addColorParameter("baseOpacity", V3f(0.78f), "Base Opacity"),
               "base_opacity");
    addChannel(opacity, addColorParameter("tipOpacity", V3f(0.6f), "Tip Opacity"), "tip_opacity");

    Group& specular = addGroup(addBoolParameter("doSpecular", false, "Specular"));
    // With this group the table holds ten channels, the kMaxChannels that computeRange's record
    // array is sized for.
    addChannel(specular, addFloatParameter("Ks", 1.0f, "Ks"), "Ks");
    addChannel(specular, addColorParameter("specularColor", V3f(1.0f), "Specular Color"),
               "specular_color");
}

hxKobuShader::Group& hxKobuShader::addGroup(const hxKobuBoolParameter& toggle) {
    m_groups.push_back(Group{toggle, {}});
    return m_groups.back();
}

void hxKobuShader::addChannel(Group& group, const hxKobuVectorParameter& parameter,
                              const std::string& exportName, bool perVertex) {
    // Vector channels take the per-vertex flag they are given; float channels are always per
    // fibre.
    group.channels.push_back({parameter->slot(), parameter->name(), exportName, true, perVertex});
}

void hxKobuShader::addChannel(Group& group, const hxKobuFloatParameter& parameter,
                              const std::string& exportName) {
    group.channels.push_back({parameter->slot(), parameter->name(), exportName, false, false});
}

bool hxKobuShader::beginObject() {
    HX::GeoObject& fibres = *currentObject();
    // An object without points is skipped without an error.
    if (!fibres.hasAttribute("P")) {
        return false;
    }
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    std::string problem;
    if (!m_spans.read(fibres, count, problem)) {
        reportError(problem);
        return false;
    }
    m_ids = kobu::ElementIds(fibres, count);
    // Targets are rebuilt for each object in declaration order; a switched-off group adds none and
    // leaves its attributes as they are.
    m_targets.clear();
    for (const Group& group : m_groups) {
        if (value(group.toggle)) {
            for (const Channel& channel : group.channels) {
                m_targets.push_back(prepareTarget(fibres, channel, count));
            }
        }
    }
    return true;
}

hxKobuShader::Target hxKobuShader::prepareTarget(HX::GeoObject& fibres, const Channel& channel,
                                                 std::size_t fibreCount) {
    output()->setExportName(fibres.type(), channel.name, channel.exportName);
    // A per-vertex channel is sized to the total vertex count across fibres, the others to the
    // fibre count.
    const std::size_t count = channel.perVertex ? m_spans.vertexCount() : fibreCount;
    if (channel.isVector) {
        return Target{&channel, nullptr, sizedValues<Imath::V3f>(fibres, channel.name, count)};
    }
    return Target{&channel, sizedValues<float>(fibres, channel.name, count), nullptr};
}

void hxKobuShader::store(const Target& target, const ParameterRecord& record, std::size_t index) {
    if (target.vectors) {
        // Vector records are converted to V3f; scalar records are narrowed to float.
        target.vectors[index] = Imath::V3f(record.vector());
    } else {
        target.floats[index] = static_cast<float>(record.scalar());
    }
}

void hxKobuShader::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    // Records are looked up once per range rather than once per fibre, one per target.
    std::array<const ParameterRecord*, kMaxChannels> records{};
    for (std::size_t t = 0; t < m_targets.size(); ++t) {
        records[t] = &block.parameter(m_targets[t].channel->slot);
    }
    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::size_t first = m_spans.first(fibre);
        const std::size_t count = m_spans.count(fibre);
        // A fibre without vertices has no root to evaluate the per-fibre values at.
        if (count == 0 || (hasGroupFilter() && !inGroup(m_ids.key(fibre)))) {
            continue;
        }
        block.setElement(i);
        // Per-vertex channels go first, binding each vertex in turn: a fibre with first vertex 10
        // and 4 vertices writes indices 10 to 13.
        for (std::size_t t = 0; t < m_targets.size(); ++t) {
            if (m_targets[t].channel->perVertex) {
                for (std::size_t v = first; v < first + count; ++v) {
                    block.setVertex(static_cast<int>(v));
                    store(m_targets[t], *records[t], v);
                }
            }
        }
        // The vertex loop left the last vertex bound, so the root is rebound before the per-fibre
        // values are evaluated.
        block.setVertex(static_cast<int>(first));
        for (std::size_t t = 0; t < m_targets.size(); ++t) {
            if (!m_targets[t].channel->perVertex) {
                store(m_targets[t], *records[t], fibre);
            }
        }
    }
}

void hxKobuShader::endEvaluation() {
    // Clears the targets so no pointer into an object's attributes is kept past the evaluation.
    m_targets.clear();
    m_spans = kobu::FibreSpans();
    m_ids = kobu::ElementIds();
}
