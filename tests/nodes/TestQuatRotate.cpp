#include "nodes/common/QuatRotate.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Imath::Quatf;
using Imath::V3f;

#if defined(__SSE2__)
TEST(QuatRotate, FourAtOnceGiveTheBitsOfOneAtATime) {
    // A unit turn, one that is not quite unit (it scales), the identity, a half turn and a turn
    // about one axis (zero components); on vectors with signed zeros, tiny and large
    // components, where a product summed in another order would show in the last bit.
    Quatf turn;
    turn.setRotation(V3f(0, 1, 0), V3f(0.3f, 0.8f, -0.52f).normalized());
    const std::vector<Quatf> quaternions = {turn, Quatf(0.9f, 0.2f, -0.35f, 0.1f), Quatf(),
                                            Quatf(0.0f, 0.0f, 0.0f, 1.0f),
                                            Quatf(0.8f, 0.0f, -0.6f, 0.0f)};
    const std::vector<V3f> vectors = {
        {0.0f, -0.0f, 0.0f},   {-0.0f, -0.0f, -0.0f}, {1.0f, 2.0f, 3.0f},   {-0.25f, 1e-30f, 7.5f},
        {3e18f, -2e18f, 1.0f}, {0.0f, 1.0f, 0.0f},    {1e-3f, -0.7f, 0.7f}, {5.0f, 0.0f, -5.0f}};
    for (const Quatf& q : quaternions) {
        for (std::size_t first = 0; first < vectors.size(); first += 4) {
            float x[4], y[4], z[4];
            for (std::size_t i = 0; i < 4; ++i) {
                x[i] = vectors[first + i].x;
                y[i] = vectors[first + i].y;
                z[i] = vectors[first + i].z;
            }
            kobu::quatRotate(q, HX::Vec3x4::load(x, y, z)).store(x, y, z);
            for (std::size_t i = 0; i < 4; ++i) {
                const V3f expected = kobu::quatRotate(q, vectors[first + i]);
                const V3f four(x[i], y[i], z[i]);
                EXPECT_EQ(std::memcmp(&four, &expected, sizeof(V3f)), 0)
                    << "q " << q << ", v " << vectors[first + i] << ": " << four << " against "
                    << expected;
            }
        }
    }
}
#endif

}  // namespace
