#pragma once

#include <array>
#include <memory>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "nodes/common/FibreVertices.h"
#include "nodes/scraggle/ScragglePath.h"

/// Makes fibres kinky and unkempt: each selected fibre walks a path through the expression
/// library's vector noise field (the `vnoise` users see), vertex by vertex, and every vertex is
/// pushed sideways by the noise at its point of the path, across the fibre's own segment.
/// A root-to-tip profile and a per-fibre random factor scale the push, and `percent` decides
/// which fibres are affected at all. Works in place on Fibres objects and rewrites the
/// "length" of every fibre it changes; the result never depends on the thread count.
class hxKobuScraggle : public hxKobuNode {
public:
    /// The parameters read per vertex.
    enum ShapeValue : int {
        Scraggle,
        RootScraggle,
        TipScraggle,
        Multiplier,
        Frequency,
        Shift,
        kShapeValueCount
    };

    hxKobuScraggle();
    ~hxKobuScraggle() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;

private:
    std::array<hxKobuFloatParameter, kShapeValueCount> m_shape;
    hxKobuFloatParameter m_scraggleRandom;
    hxKobuBoolParameter m_maintainLength;
    hxKobuFloatParameter m_percent;

    kobu::FibreVertices m_fibres;
    /// Rest roots and normals, one per fibre.
    std::shared_ptr<HX::VectorAttribute> m_restRoots;
    std::shared_ptr<HX::VectorAttribute> m_restNormals;
    /// "length", when the object has a value per fibre.
    float* m_lengths = nullptr;
    float m_randomness = 0.0f;
    float m_percentValue = 1.0f;
    std::int32_t m_seed = 0;
    tbb::enumerable_thread_specific<kobu::scraggle::ScragglePath> m_paths;
};
