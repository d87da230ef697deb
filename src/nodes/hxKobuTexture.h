#pragma once

#include <memory>
#include <string>

#include <ImathVec.h>

#include "nodes/common/FrameFileNode.h"
#include "nodes/common/FibreSpans.h"

namespace HX {
class Texture;
}

/// Reads an image texture into the groom. On fibres and particles it samples the texture once
/// per element, at (u, v) given by expressions bound at the element (a fibre's root vertex),
/// and stores one channel as a Float attribute or RGB as a Vector attribute under the chosen
/// name. On meshes it samples nothing: it registers a texture record under that name in its
/// output data, so that a Scatter node downstream modulates its density with it.
///
/// The file name may receive the frame number through one integer conversion ("tex.%04d.png")
/// and holds "<UDIM>" where tiles are numbered. Works in place; a fresh texture is made for
/// every object, so tiles that failed to load are tried again at the next evaluation.
class hxKobuTexture : public kobu::FrameFileNode {
public:
    hxKobuTexture();
    ~hxKobuTexture() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;
    void endEvaluation() override;

private:
    /// Makes the result attribute of the current fibres or particles.
    bool beginElements(HX::GeoObject& object);
    void clearObjectState();

    hxKobuStringParameter m_fileName;
    hxKobuFloatParameter m_frame;
    hxKobuStringParameter m_attribute;
    hxKobuIntParameter m_channels;
    hxKobuFloatParameter m_uCoord;
    hxKobuFloatParameter m_vCoord;

    // ---- The object being computed -------------------------------------------------------
    std::string m_attributeName;
    std::shared_ptr<HX::Texture> m_texture;
    int m_channel = 0;
    /// The fibres' root vertices; unused for particles, whose vertex is the element itself.
    bool m_isFibres = false;
    kobu::FibreSpans m_spans;
    /// One of the two results, by channel setting, and its values for the workers.
    std::shared_ptr<HX::FloatAttribute> m_channelValues;
    std::shared_ptr<HX::VectorAttribute> m_colours;
    float* m_channelOut = nullptr;
    Imath::V3f* m_colourOut = nullptr;
};
