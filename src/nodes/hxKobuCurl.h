#pragma once

#include <array>
#include <memory>

#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "nodes/common/FibreVertices.h"
#include "nodes/curl/CurlHelix.h"

/// Winds every fibre into a helix about its own centre line: a twist-free frame is carried
/// along the incoming fibre, and each vertex moves on an ellipse in the plane across the fibre,
/// its phase advancing one turn per wavelength (`length`) of arc length. The amplitude blends
/// from root to tip; amplitude, phase and wavelength vary per fibre by three random draws.
/// Works in place on Fibres objects; the result never depends on the thread count.
class hxKobuCurl : public hxKobuNode {
public:
    /// The parameters read per vertex.
    enum ShapeValue : int { Curl, RootCurl, TipCurl, Wavelength, UScale, VScale, kShapeValueCount };

    hxKobuCurl();
    ~hxKobuCurl() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;

private:
    std::array<hxKobuFloatParameter, kShapeValueCount> m_shape;
    hxKobuFloatParameter m_curlRandom;
    hxKobuFloatParameter m_phaseRandom;
    hxKobuFloatParameter m_lengthRandom;
    hxKobuBoolParameter m_maintainLength;

    kobu::FibreVertices m_fibres;
    /// "N" when it has a value per fibre: the side the frames start from.
    std::shared_ptr<HX::VectorAttribute> m_normals;
    /// Its values, looked up once per object for the workers.
    const Imath::V3f* m_normalValues = nullptr;
    std::int32_t m_seed = 0;
    tbb::enumerable_thread_specific<kobu::curl::CurlHelix> m_helices;
};
