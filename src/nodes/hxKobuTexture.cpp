/*
 * Samples an image texture onto fibres or particles, or hands a texture record to meshes.
 * beginObject clears the previous object's state, resolves the attribute and file name and makes
 * the texture; for a mesh it publishes the record and stops, otherwise beginElements removes the
 * old attribute and makes a fresh one. computeRange samples one pixel per element into that
 * attribute's values, and endObject attaches it under the chosen name before clearing state again.
 * The pointers the workers write through stay valid from beginElements until endObject.
 */
#include "nodes/hxKobuTexture.h"

#include <string>

#include "engine/hxKobuNodeDataBlock.h"
#include "engine/hxKobuTextureData.h"
#include "image/ImageCache.h"
#include "image/Texture.h"

namespace {

/// The UI hint of a parameter that holds a file name.
constexpr int kFileNameHint = 1;

/// Whether a channel setting names one pixel component (R, G, B or A).
bool isSingleChannel(int channel) {
    // The single-channel settings lie between Red and Alpha; computeRange indexes the pixel with
    // the setting less one.
    return channel >= hxKobuTextureData::Red && channel <= hxKobuTextureData::Alpha;
}

}  // namespace

hxKobuTexture::hxKobuTexture() = default;
hxKobuTexture::~hxKobuTexture() = default;

void hxKobuTexture::declareParameters() {
    m_fileName = addStringParameter("file_name", "", "File", kFileNameHint);
    m_frame = addFloatExpressionParameter("frame", "$F", "Frame");
    m_attribute = addStringParameter("attribute", "", "Attribute");
    m_channels = addIntParameter("channels", hxKobuTextureData::RGB, "Channels")
                     .withChoices({"RGB", "Red", "Green", "Blue", "Alpha"});
    m_uCoord = addFloatExpressionParameter("uCoord", "$s", "U Coordinate");
    m_vCoord = addFloatExpressionParameter("vCoord", "$t", "V Coordinate");
}

bool hxKobuTexture::beginObject() {
    // Clearing first means a return below leaves nothing from the previous object behind for
    // endObject to attach.
    clearObjectState();
    // Both texts are used as written: the image cache expands ${NAME} when it resolves a path,
    // and an expansion here could bring a '%' into the frame template.
    m_attributeName = m_attribute->rawStringValue();
    // An empty attribute name or file name skips the object without an error.
    if (m_attributeName.empty()) {
        return false;
    }
    // "width" is refused as the result name.
    if (m_attributeName == "width") {
        reportError("You're using a reserved attribute name (" + m_attributeName +
                    "), please choose a new name for the new attribute.");
        return false;
    }
    const std::string pattern = m_fileName->rawStringValue();
    if (pattern.empty()) {
        return false;
    }
    const std::string fileName = frameFileName(pattern, m_frame);
    // An empty resolved name ends the object without a result attribute.
    if (fileName.empty()) {
        return false;
    }
    m_texture = std::make_shared<HX::Texture>(fileName, HX::ImageCache::global());
    m_channel = value(m_channels);
    // Any error reported while resolving the name, making the texture or reading the channel stops
    // the object here.
    if (hasError()) {
        return false;
    }

    HX::GeoObject& object = *currentObject();
    if (object.type() == HX::Mesh) {
        // Meshes receive the u and v expression texts rather than values, so whoever reads the
        // record evaluates them per point; returning false means computeRange never runs for a
        // mesh.
        auto record = std::make_shared<hxKobuTextureData>();
        record->texture = m_texture;
        record->channels = m_channel;
        record->uExpression = m_uCoord->expressionText();
        record->vExpression = m_vCoord->expressionText();
        output()->setTexture(m_attributeName, std::move(record));
        return false;
    }
    return beginElements(object);
}

bool hxKobuTexture::beginElements(HX::GeoObject& object) {
    const auto count = static_cast<std::size_t>(elementCount(object));
    m_isFibres = object.type() == HX::Fibres;
    std::string problem;
    // Only fibres need spans, to find each fibre's root vertex.
    if (m_isFibres && !m_spans.read(object, count, problem)) {
        reportError(problem);
        return false;
    }
    // The old attribute is removed now and its replacement added only in endObject.
    object.removeAttribute(m_attributeName);
    if (m_channel == hxKobuTextureData::RGB) {
        m_colours = std::make_shared<HX::VectorAttribute>(HX::Static);
        m_colours->resetSample(count);
        m_colourOut = m_colours->writableValues().data();
    } else {
        // A channel setting outside the menu (an expression can give any number) leaves
        // every value at 0.
        m_channelValues = std::make_shared<HX::FloatAttribute>(HX::Static);
        m_channelValues->resetSample(count);
        m_channelOut = m_channelValues->writableValues().data();
    }
    return true;
}

void hxKobuTexture::computeRange(int begin, int end) {
    // An out-of-menu channel writes nothing, leaving every value as sized.
    if (m_channel != hxKobuTextureData::RGB && !isSingleChannel(m_channel)) {
        return;
    }
    DataBlock& block = dataBlock();
    const ParameterRecord& uCoord = block.parameter(m_uCoord);
    const ParameterRecord& vCoord = block.parameter(m_vCoord);
    const HX::Texture& texture = *m_texture;
    for (int i = begin; i < end; ++i) {
        const auto element = static_cast<std::size_t>(i);
        block.setElement(i);
        // A fibre is sampled at its root vertex; a particle binds its own index as the vertex.
        block.setVertex(m_isFibres ? static_cast<int>(m_spans.first(element)) : i);
        const double v = vCoord.scalar();
        const double u = uCoord.scalar();
        const HX::Image::Pixel pixel = texture.lookup(static_cast<float>(u), static_cast<float>(v));
        if (m_channel == hxKobuTextureData::RGB) {
            m_colourOut[element] = Imath::V3f(pixel.r, pixel.g, pixel.b);
        } else {
            m_channelOut[element] = pixel[m_channel - 1];
        }
    }
}

void hxKobuTexture::endObject() {
    HX::GeoObject& object = *currentObject();
    // Only one of the two results exists for an object, as beginElements made one or the other.
    if (m_channelValues) {
        object.addAttribute(m_attributeName, m_channelValues);
    } else if (m_colours) {
        object.addAttribute(m_attributeName, m_colours);
    }
    clearObjectState();
}

void hxKobuTexture::endEvaluation() {
    // Clears again so nothing set by the last beginObject is held past the evaluation.
    clearObjectState();
}

void hxKobuTexture::clearObjectState() {
    m_attributeName.clear();
    m_texture.reset();
    // RGB is the menu's default channel setting.
    m_channel = hxKobuTextureData::RGB;
    m_isFibres = false;
    m_spans = kobu::FibreSpans();
    m_channelValues.reset();
    m_colours.reset();
    m_channelOut = nullptr;
    m_colourOut = nullptr;
}
