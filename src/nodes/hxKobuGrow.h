#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <tbb/partitioner.h>

#include "engine/hxKobuNode.h"
#include "nodes/ElementIds.h"
#include "nodes/InfluenceSlots.h"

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

    /// The fibre grown from one point; a record whose vertex count is 0 grew nothing.
    ///
    /// Records start uninitialised, like Imath's vectors: `computeRange` writes the record of
    /// every point it visits, and a million records are not worth touching twice.
    struct GeneratedFibre {
        GeneratedFibre() {}

        float length;
        /// Spacing of the vertices along the fibre.
        float segmentLength;
        /// Index of the source point in the particles object.
        std::uint64_t point;
        /// Index of the fibre's first vertex in the per-vertex arrays.
        std::uint64_t firstVertex;
        /// 64 bits, so that an absurd count is refused by the vertex-total check instead of
        /// wrapping around.
        std::int64_t vertexCount;
        /// Unit growth direction.
        Imath::V3f direction;
    };

    class ThreadedAssignment;

    hxKobuGrow();
    ~hxKobuGrow() override;

    std::string typeName() const override { return "grow"; }
    int category() const override { return 3; }
    void declareParameters() override;
    void inputLimits(int& required, int& ports, bool& createsOutput) const override;
    bool acceptsObjectType(int objectType) const override;
    std::string inputLabel(int port) const override;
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

    std::shared_ptr<hxKobuStrandSystem> m_groom;
    GroomSource m_groomSource;
    ObjectSettings m_settings;
    ElementIds m_ids;
    InfluenceSlots m_slots;
    /// One record per point, written by the point's own iteration.
    std::vector<GeneratedFibre> m_fibres;
    std::atomic<bool> m_groomAttributeMissing{false};
    tbb::affinity_partitioner m_assignmentPartitioner;
};
