#include "preview/PointExtent.h"

#include <limits>

#if defined(__SSE2__)
#include "geo/Float4.h"
#endif

namespace preview {

namespace {

#if defined(__SSE2__)

using HX::Float4;

/// The lowest and highest of each lane, and a sum that stays 0 while every value added is
/// finite: x − x is 0 for a finite x and NaN for infinities and NaN.
struct LaneExtent {
    Float4 low{std::numeric_limits<float>::infinity()};
    Float4 high{-std::numeric_limits<float>::infinity()};

    void add(Float4 values, Float4& unfinished) {
        low = min(low, values);
        high = max(high, values);
        unfinished = unfinished + (values - values);
    }
};

/// The points before `end`, four at a time, read as three registers of twelve floats,
/// x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3: each register is only ever compared with itself,
/// so nothing is shuffled until the end, where lane l of register r holds coordinate
/// (4r + l) mod 3.
std::size_t addFours(const PointRun& run, PointExtent& whole, bool& finite) {
    LaneExtent positions[3];
    LaneExtent radii;
    const Float4 radiusScale(run.radiusScale);
    const Float4 sameRadius(run.radius);
    Float4 unfinished;
    std::size_t i = 0;
    for (; i + 4 <= run.count; i += 4) {
        const float* values = &run.positions[i].x;
        for (int r = 0; r < 3; ++r) {
            positions[r].add(Float4::load(values + 4 * r), unfinished);
        }
        radii.add(run.widths ? radiusScale * Float4::load(run.widths + i) : sameRadius, unfinished);
    }
    float low[3][4], high[3][4], radiusLow[4], radiusHigh[4], sum[4];
    for (int r = 0; r < 3; ++r) {
        positions[r].low.store(low[r]);
        positions[r].high.store(high[r]);
    }
    radii.low.store(radiusLow);
    radii.high.store(radiusHigh);
    unfinished.store(sum);
    for (int lane = 0; lane < 12; ++lane) {
        const int axis = lane % 3;
        whole.bounds.min[axis] = std::min(whole.bounds.min[axis], low[lane / 4][lane % 4]);
        whole.bounds.max[axis] = std::max(whole.bounds.max[axis], high[lane / 4][lane % 4]);
    }
    for (int lane = 0; lane < 4; ++lane) {
        whole.smallestRadius = std::min(whole.smallestRadius, radiusLow[lane]);
        whole.largestRadius = std::max(whole.largestRadius, radiusHigh[lane]);
        finite = finite && sum[lane] == 0.0f;
    }
    whole.points += i;
    return i;
}

#else

std::size_t addFours(const PointRun&, PointExtent&, bool&) {
    return 0;
}

#endif

}  // namespace

bool PointExtent::addWhole(const PointRun& run) {
    PointExtent whole;
    bool finite = true;
    float unfinished = 0.0f;
    for (std::size_t i = addFours(run, whole, finite); i < run.count; ++i) {
        const Imath::V3f& position = run.positions[i];
        const float radius = run.radiusAt(i);
        whole.add(position, radius);
        unfinished += (position.x - position.x) + (position.y - position.y) +
                      (position.z - position.z) + (radius - radius);
    }
    if (!finite || unfinished != 0.0f || whole.smallestRadius < 0.0f) {
        return false;
    }
    join(whole);
    return true;
}

}  // namespace preview
