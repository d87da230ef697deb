#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "engine/InfluenceSlots.h"
#include "geo/ScratchVector.h"
#include "nodes/common/ElementIds.h"

class hxKobuStrandSystem;

/// Gives fibres their thickness: writes the Float attribute "width" of each fibres object, a
/// profile blending from a base width to a tip width between two positions along the fibre
/// (measured by the running sum of squared segment lengths), scaled by a multiplier, a
/// per-fibre random factor, the graph's global width and optionally by the widths of nearby
/// groom strands, and never below a minimum.
///
/// Values are one per vertex, or, when the graph global "varyingInterp" is 1, one per varying
/// position (n − 2 per fibre of n vertices, spread evenly along it); fibres of fewer than two
/// vertices then get none. Works in place; the widths depend only on the fibres, the
/// parameters, the graph seed and the node id, never on the thread count.
class hxKobuWidth : public hxKobuNode {
public:
    /// The parameters that shape the profile along a fibre.
    enum ProfileValue : int {
        Multiplier,
        BaseWidth,
        BaseParameter,
        TipWidth,
        TipParameter,
        MinimumWidth,
        kProfileValueCount
    };

    hxKobuWidth();
    ~hxKobuWidth() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    /// Where each fibre's vertices and width values lie; built per object.
    struct FibreLayout {
        const std::vector<Imath::V3f>* positions = nullptr;
        const std::vector<std::int32_t>* vertexCounts = nullptr;
        /// "rootID" when it holds one value per fibre, else the running sum of vertex counts.
        std::vector<std::int64_t> firstVertices;
        /// Fibre f's values are [offsets[f], offsets[f + 1]) of "width".
        std::vector<std::size_t> offsets;
    };

    /// Fills the layout; reports and returns false when a fibre's vertices run past "P".
    bool buildLayout(const HX::GeoObject& fibres, std::size_t fibreCount);
    /// The groom factor of fibre `fibre`: its strands' widths, weighted (not normalised).
    float groomFactor(std::size_t fibre) const;

    std::array<hxKobuFloatParameter, kProfileValueCount> m_profile;
    hxKobuFloatParameter m_widthRandom;

    std::shared_ptr<hxKobuStrandSystem> m_groom;
    std::shared_ptr<HX::FloatAttribute> m_groomWidths;
    /// Its values, looked up once per object for the workers.
    const std::vector<float>* m_groomWidthValues = nullptr;
    bool m_varying = false;
    float m_globalWidth = 1.0f;
    std::int32_t m_seed = 0;
    FibreLayout m_layout;
    kobu::ElementIds m_ids;
    kobu::InfluenceSlots m_slots;
    float* m_widths = nullptr;
    /// Per-thread running sums of squared segment lengths, reused from fibre to fibre.
    tbb::enumerable_thread_specific<HX::ScratchVector<float>> m_profiles;
};
