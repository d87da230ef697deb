#pragma once

#include <array>
#include <memory>

#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "nodes/common/FibreVertices.h"
#include "nodes/motion/WindPush.h"

/// Moves fibres as if by wind: a time-varying turbulence sampled at each fibre's root gives a
/// gust direction and strength, and every segment is turned towards the user's wind direction
/// mixed with the gust direction, more towards the tips, keeping its length. The wind acts in
/// each fibre's current pose ("motion_rotation" and "motion_offset"; none means the fibre is
/// posed as it stands), so it blows in world orientation. Works in place on Fibres objects; the
/// result depends only on positions, parameters and time.
class hxKobuMotion : public hxKobuNode {
public:
    /// The parameters read per vertex.
    enum WindValue : int { Motion, Wind, Direction, Spread, Falloff, kWindValueCount };

    hxKobuMotion();
    ~hxKobuMotion() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endObject() override;

private:
    /// The pose of fibre `fibre`: identity and no offset without the motion attributes.
    void poseOf(std::size_t fibre, kobu::motion::WindFibre& view) const;

    hxKobuFloatParameter m_motion;
    hxKobuFloatParameter m_windStrength;
    hxKobuVectorParameter m_direction;
    hxKobuFloatParameter m_spread;
    hxKobuFloatParameter m_falloff;
    hxKobuFloatParameter m_time;
    hxKobuFloatParameter m_sceneScale;
    hxKobuFloatParameter m_scale;

    kobu::FibreVertices m_fibres;
    /// Nine values per fibre, row by row; empty without a rotation per fibre.
    std::shared_ptr<HX::FloatAttribute> m_rotations;
    std::shared_ptr<HX::VectorAttribute> m_offsets;
    /// Their values, looked up once per object for the workers; null without a pose.
    const float* m_rotationValues = nullptr;
    const Imath::V3f* m_offsetValues = nullptr;
    float m_scaledTime = 0.0f;
    tbb::enumerable_thread_specific<kobu::motion::WindPush> m_pushes;
};
