#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathMatrix.h>
#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "nodes/common/ElementIds.h"
#include "nodes/common/FibrePoses.h"
#include "nodes/common/FibreSpans.h"
#include "nodes/instance/GeneratedInstance.h"
#include "nodes/instance/InheritedAttribute.h"

class hxKobuLocalVar;

/// Places copies of the objects of its second input (the sources) on the points or fibres of
/// its first: one copy per fibre vertex or one per element, of the first source, of every
/// source, of the source an expression picks, or of the sources in turn. Each copy is scaled,
/// twisted and aimed along an alignment direction with an up vector, each with a random
/// variation per element, and carries the element's "s", "t" and id as "parent_s",
/// "parent_t" and "parent_id" and the attributes listed in `inherit`.
///
/// Creates its output, which holds the copies only: all copies of one source merged into one
/// object named node name + "_" + source name, of the source's type, in an order that does
/// not depend on the threads; or, where the host supports them and `generateAs` asks for it,
/// one Instance object per source that names it. With `deform` on fibres, copies are bent
/// along their fibre instead of being placed rigidly.
class hxKobuInstance : public hxKobuNode {
public:
    using GeneratedInstance = kobu::instance::GeneratedInstance;

    /// The "instanceTo" menu.
    enum InstanceTo : int { Points = 0, Elements = 1 };
    /// The "sourceObjects" menu.
    enum SourceChoice : int { First = 0, All = 1, Expression = 2, Cycle = 3 };
    /// The "generateAs" menu.
    enum GenerateAs : int { AsInput = 0, AsInstances = 1 };

    hxKobuInstance();
    ~hxKobuInstance() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;
    void endEvaluation() override;
    /// Fibres of a fibres object, points of anything else.
    int elementCount(const HX::GeoObject& object) const override;

private:
    /// What stays the same over the elements of one object.
    struct ObjectSettings {
        int instanceTo = Points;
        int sourceChoice = First;
        int axis = 1;
        bool fibres = false;
        bool deform = false;
        bool asInstances = false;
        int repeatEnds = 0;
        std::int32_t seed = 0;
    };

    /// What one worker needs for a range of elements: its block, the parameter records, the
    /// local variables and its list of planned copies.
    struct RangeState {
        DataBlock& block;
        const ParameterRecord& alignment;
        const ParameterRecord& alignmentVariation;
        const ParameterRecord& offset;
        const ParameterRecord& scale;
        const ParameterRecord& scaleVariation;
        const ParameterRecord& twist;
        const ParameterRecord& twistVariation;
        const ParameterRecord& up;
        const ParameterRecord& object;
        const ParameterRecord& selection;
        const ParameterRecord& pointIndex;
        hxKobuLocalVar& instanceNum;
        hxKobuLocalVar& instanceCount;
        hxKobuLocalVar& vertexNum;
        hxKobuLocalVar& vertexCount;
        std::vector<GeneratedInstance>& planned;
    };

    bool prepareSources(const hxKobuData& sources);
    void carrySourceData(const hxKobuData& sources);
    bool readObject(HX::GeoObject& object, int count);
    void collectInherited(const HX::GeoObject& object, int count);
    bool inheritsWithoutClash();
    bool plannedCountFits(const HX::GeoObject& object, int count);
    /// The first vertex and vertex count of element `element` that copies may sit on.
    std::pair<std::int64_t, std::int64_t> pointsOf(int element) const;
    RangeState rangeState(DataBlock& block);
    /// Plans the copies on element `i`.
    void planElement(RangeState& state, int i);
    /// Sets the transform of `planned` from the parameters at its vertex; false (after
    /// reporting) when it is not finite.
    bool place(const RangeState& state, GeneratedInstance& planned);
    /// Plans `planned` once for each source chosen for it.
    void chooseSources(const RangeState& state, const GeneratedInstance& planned) const;
    std::vector<GeneratedInstance> sortedPlan();
    void createCopies(const std::vector<GeneratedInstance>& plan, std::size_t begin,
                      std::size_t end);
    std::string copyName(const HX::GeoObject& source) const;

    hxKobuIntParameter m_instanceTo;
    hxKobuVectorParameter m_alignment;
    hxKobuFloatParameter m_alignmentVariation;
    hxKobuVectorParameter m_offset;
    hxKobuVectorParameter m_scale;
    hxKobuFloatParameter m_scaleVariation;
    hxKobuFloatParameter m_twist;
    hxKobuFloatParameter m_twistVariation;
    hxKobuVectorParameter m_upVector;
    hxKobuIntParameter m_axisOfAlignment;
    hxKobuIntParameter m_sourceObjects;
    hxKobuFloatParameter m_object;
    hxKobuStringParameter m_inherit;
    hxKobuBoolParameter m_deform;
    hxKobuIntParameter m_generateAs;
    hxKobuFloatParameter m_pointSelection;
    hxKobuFloatParameter m_elementPointIndex;

    /// The sources, posed and at the graph's time, in the order of the second input.
    std::vector<HX::GeoObject::Ptr> m_sources;
    std::vector<kobu::instance::InheritedAttribute> m_inherited;
    ObjectSettings m_settings;
    kobu::ElementIds m_ids;
    kobu::FibreSpans m_spans;
    kobu::FibrePoses m_poses;
    std::shared_ptr<HX::VectorAttribute> m_positionAttribute;
    const Imath::V3f* m_positions = nullptr;
    const Imath::V3f* m_normals = nullptr;
    /// The elements' "s" and "t", when they have one each.
    const float* m_s = nullptr;
    const float* m_t = nullptr;
    Imath::M44f m_world;
    /// Each thread's planned copies of the current object.
    tbb::enumerable_thread_specific<std::vector<GeneratedInstance>> m_planned;
};
