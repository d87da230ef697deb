#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "engine/InfluenceSlots.h"
#include "engine/hxKobuNode.h"
#include "nodes/attribute/ValueSlots.h"
#include "nodes/common/FibreSpans.h"

/// Creates or replaces a user attribute on fibres, particles or feathers: a Float or Vector per
/// element, per vertex, per varying position or one constant value, from the `default`
/// expression, optionally scaled by a per-strand attribute of the groom on input 1 blended over
/// each element's guide influences. It can also add attributes a renderer wants (the root
/// position as "surf_P", per-vertex tangents, the face index), give an attribute an export name
/// and record the curve basis. Works in place.
class hxKobuAttribute : public hxKobuNode {
public:
    enum AttributeType : int { FloatType = 0, VectorType = 1 };
    enum Detail : int { Uniform = 0, Vertex = 1, Varying = 2, Constant = 3 };
    enum CurveBasis : int { AsIs = 0, BSpline = 1, CatmullRom = 2 };

    hxKobuAttribute();
    ~hxKobuAttribute() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;
    void endEvaluation() override;

private:
    /// Makes the new attribute for the current object; false when its detail class has no
    /// values there.
    bool createNewAttribute(HX::GeoObject& object);
    /// Lays out the new attribute's values; false when the class is not one of the menu's.
    bool layOutValues(HX::GeoObject& object, int detail, std::size_t elementCount);
    /// The groom whose attribute `groomAttribute` scales the values, if it is to be sampled.
    void chooseGroom();
    /// Reads the fibres' layout once; false (reported) when it does not fit "P".
    bool readSpans(HX::GeoObject& object);
    /// Adds the root position, tangents, face index export and curve basis that are asked for;
    /// false (reported) when the tangents lack "strandu".
    bool addGeometricAttributes(HX::GeoObject& object);
    void recordMapping(HX::GeoObject& object);

    /// Fills the new attribute's values of `element` with `default` × its groom factor.
    void fillValues(DataBlock& block, const ParameterRecord& value, std::size_t element) const;
    /// The root position and the tangents of fibre `fibre`.
    void fillFibreGeometry(std::size_t fibre) const;

    hxKobuStringParameter m_attribute;
    hxKobuVectorParameter m_default;
    hxKobuIntParameter m_type;
    hxKobuIntParameter m_detail;
    hxKobuBoolParameter m_sampleGroom;
    hxKobuStringParameter m_groomAttribute;
    hxKobuBoolParameter m_addMapping;
    hxKobuStringParameter m_attributeForMap;
    hxKobuStringParameter m_mapping;
    hxKobuBoolParameter m_addRootPosition;
    hxKobuBoolParameter m_addTangent;
    hxKobuBoolParameter m_addFaceIndex;
    hxKobuIntParameter m_curveBasis;

    bool m_isFibres = false;
    kobu::FibreSpans m_spans;
    /// The attribute being built, apart from the object until `endObject`.
    std::shared_ptr<HX::AttributeBase> m_newAttribute;
    float* m_floats = nullptr;
    Imath::V3f* m_vectors = nullptr;
    bool m_isConstant = false;
    kobu::attribute::ValueSlots m_slots;

    std::shared_ptr<HX::FloatAttribute> m_groomValues;
    kobu::InfluenceSlots m_influences;

    const Imath::V3f* m_points = nullptr;
    Imath::V3f* m_roots = nullptr;
    const float* m_strandu = nullptr;
    Imath::V3f* m_tangents = nullptr;
};
