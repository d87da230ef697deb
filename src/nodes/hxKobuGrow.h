#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <tbb/partitioner.h>

#include "engine/hxKobuNode.h"
#include "engine/InfluenceSlots.h"
#include "nodes/common/ElementIds.h"
#include "nodes/grow/GeneratedFibre.h"

class hxKobuStrandSystem;

/// Turns points into fibres: every point of a particles object grows one straight fibre along
/// its direction, with a random length between a minimum and a maximum (biased, multiplied by
/// the graph's global length and optionally scaled by the lengths or an attribute of nearby
/// groom strands), cut into evenly spaced vertices. The fibres of one particles object become
/// one fibres object carrying the standard fibre attributes.
///
/// Creates its output. The fibres depend only on the points, the parameters, the graph seed and
/// the node id, never on the thread count: every point draws from its own random stream and
/// the fibres are laid out in point order.
class hxKobuGrow : public hxKobuNode {
public:
    /// The "lengthStyle" menu: which length of a groom strand scales the fibres.
    enum LengthStyle : int { ReferenceLength = 0, ExactLength = 1 };
    /// The "segmentStyle" menu.
    enum SegmentStyle : int { ByLength = 0, ByCount = 1 };

    hxKobuGrow();
    ~hxKobuGrow() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;
    void endEvaluation() override;

private:
    /// What every point of the current object shares, read once on the evaluating thread.
    struct ObjectSettings {
        int lengthStyle = ReferenceLength;
        int segmentStyle = ByCount;
        std::int64_t segmentCount = 10;
        /// "segmentLength", never below 0.001.
        float segmentLength = 0.5f;
        /// The graph global "length".
        float globalLength = 1.0f;
        /// The graph global "repeatEnds", never negative.
        std::int64_t repeatEnds = 0;
        std::int32_t seed = 0;
    };

    /// How the groom scales lengths: by its strands' lengths (weighted by "lengthWeight") or
    /// by one of its per-strand attributes.
    struct GroomSource {
        bool byLength = true;
        /// "lengthWeight" when scaling by length (may be missing), else the named attribute.
        std::shared_ptr<HX::FloatAttribute> values;
        /// Its values, looked up once for the workers.
        const std::vector<float>* valueArray = nullptr;
        bool missingAttribute = false;
    };

    void readObjectSettings();
    void chooseGroomSource();
    /// The factor by which the groom scales the length of point `point`.
    float groomFactor(std::size_t point) const;
    /// The vertex count of a fibre of length `length`; sets its vertex spacing.
    std::int64_t vertexCount(float length, float& segmentLength) const;
    /// Whether `vertexTotal` vertices (and the fibres with `inheritedCount` inherited
    /// attributes) can be stored; reports the error when not.
    bool checkVertexTotal(std::uint64_t vertexTotal, std::size_t inheritedCount);
    void clearObjectState();

    hxKobuVectorParameter m_direction;
    hxKobuFloatParameter m_lengthMin;
    hxKobuFloatParameter m_lengthMax;
    hxKobuFloatParameter m_lengthMultiplier;
    hxKobuFloatParameter m_lengthBias;
    hxKobuStringParameter m_inherit;
    hxKobuStringParameter m_groomAttribute;
    hxKobuIntParameter m_lengthStyle;
    hxKobuIntParameter m_segmentStyle;
    hxKobuIntParameter m_segmentCount;
    hxKobuFloatParameter m_segmentLength;

    std::shared_ptr<hxKobuStrandSystem> m_groom;
    GroomSource m_groomSource;
    ObjectSettings m_settings;
    kobu::ElementIds m_ids;
    kobu::InfluenceSlots m_slots;
    /// One record per point, written by the point's own iteration.
    std::vector<kobu::grow::GeneratedFibre> m_fibres;
    std::atomic<bool> m_groomAttributeMissing{false};
    /// Some point's direction was NaN or infinite: its fibre was left out.
    std::atomic<bool> m_directionNotFinite{false};
    tbb::affinity_partitioner m_assignmentPartitioner;
};
