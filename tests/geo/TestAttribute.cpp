/*
 * Tests the time-sampled attribute. A Static attribute keeps one sample at time 0 and serves it at
 * any time. A Sampled one keeps a sample per written time, clamps reads outside its range and
 * interpolates between neighbouring samples. An interpolated read is stored as a new sample and
 * returned by reference, so later and concurrent readers get the same vector. Further tests cover
 * NaN times, int truncation, per-component blending, deep copies, flag bits, hashing and memory
 * size.
 */
#include "geo/Attribute.h"

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using HX::FloatAttribute;
using HX::IntAttribute;

// A Sampled float attribute with samples at times 1 and 2.
std::shared_ptr<FloatAttribute> sampledFloats(std::vector<float> at1, std::vector<float> at2) {
    auto attribute = std::make_shared<FloatAttribute>(HX::Sampled);
    attribute->writableValuesAt(1.0f) = std::move(at1);
    attribute->writableValuesAt(2.0f) = std::move(at2);
    return attribute;
}

TEST(Attribute, StaticAttributeServesKeyZeroAtAnyTime) {
    IntAttribute attribute(HX::Static);
    // The write at 7 and reads at -3 and 100 all reach the one sample at key 0, the very same
    // vector by address.
    attribute.writableValuesAt(7.0f) = {1, 2, 3};
    attribute.setCurrentTime(5.0f);
    EXPECT_EQ(attribute.sampleTimes(), std::vector<float>{0.0f});
    EXPECT_EQ(attribute.valuesAt(-3.0f), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(&attribute.values(), &attribute.valuesAt(100.0f));
}

TEST(Attribute, SampledReadsClampOutsideAndInterpolateInside) {
    auto attribute = sampledFloats({10.0f, 20.0f}, {30.0f, 40.0f});
    // 0.5 lies before the first sample and 3 after the last, so each returns the nearest end
    // sample unchanged.
    EXPECT_EQ(attribute->valuesAt(0.5f), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(attribute->valuesAt(3.0f), (std::vector<float>{30.0f, 40.0f}));
    EXPECT_EQ(attribute->sampleTimes(), (std::vector<float>{1.0f, 2.0f}));

    // 1.25 is a quarter of the way from 1 to 2: 10 + 0.25 * 20 = 15 and 20 + 0.25 * 20 = 25, kept
    // as a third sample.
    const auto& blended = attribute->valuesAt(1.25f);
    EXPECT_EQ(blended, (std::vector<float>{15.0f, 25.0f}));
    EXPECT_EQ(attribute->sampleTimes(), (std::vector<float>{1.0f, 1.25f, 2.0f}));
    EXPECT_EQ(&blended, &attribute->valuesAt(1.25f))
        << "an interpolated time is served from the cache";
    // Three stored samples of two floats each make 6 floats.
    EXPECT_EQ(attribute->memorySize(), 6 * sizeof(float));

    // values() follows the current time, here the blend at 1.5: 10 + 0.5 * 20 = 20 and 20 + 0.5 *
    // 20 = 30.
    attribute->setCurrentTime(1.5f);
    EXPECT_EQ(attribute->values(), (std::vector<float>{20.0f, 30.0f}));
}

TEST(Attribute, NaNTimesUseTheEarliestSample) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto attribute = sampledFloats({10.0f, 20.0f}, {30.0f, 40.0f});
    // A NaN time of either sign reads the earliest sample, time 1.
    EXPECT_EQ(attribute->valuesAt(nan), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(attribute->valuesAt(-nan), (std::vector<float>{10.0f, 20.0f}));
    attribute->setCurrentTime(nan);
    EXPECT_EQ(attribute->values(), (std::vector<float>{10.0f, 20.0f}));

    // With the current time NaN, writes also reach the earliest sample, so 5 and then 6 land at
    // time 1.
    attribute->writableValues() = {5.0f};
    attribute->writableValuesAt(nan).push_back(6.0f);
    EXPECT_EQ(attribute->sampleTimes(), (std::vector<float>{1.0f, 2.0f}))
        << "no sample is stored under NaN";
    EXPECT_EQ(attribute->valuesAt(1.0f), (std::vector<float>{5.0f, 6.0f}));

    FloatAttribute fresh(HX::Sampled);
    // With no samples yet, a NaN write is stored at time 0.
    fresh.writableValuesAt(nan) = {1.0f};
    EXPECT_EQ(fresh.sampleTimes(), std::vector<float>{0.0f});
    EXPECT_EQ(fresh.valuesAt(nan), std::vector<float>{1.0f});
}

TEST(Attribute, IntInterpolationTruncatesTowardZero) {
    struct Case {
        int a, b;
        float t;
        int expected;
    };
    // Blends truncate toward zero: 1.5 gives 1, -1.5 gives -1, 0 + 0.99 * 10 = 9.9 gives 9, and 10
    // - 0.01 * 10 = 9.9 gives 9.
    const Case cases[] = {
        {1, 2, 1.5f, 1}, {-1, -2, 1.5f, -1}, {0, 10, 1.99f, 9}, {10, 0, 1.01f, 9}};
    for (const Case& c : cases) {
        IntAttribute attribute(HX::Sampled);
        attribute.writableValuesAt(1.0f) = {c.a};
        attribute.writableValuesAt(2.0f) = {c.b};
        EXPECT_EQ(attribute.valuesAt(c.t).at(0), c.expected) << c.a << " " << c.b << " " << c.t;
    }
}

TEST(Attribute, MatrixAndVectorInterpolatePerComponent) {
    HX::MatrixAttribute matrices(HX::Sampled);
    Imath::M44f a;
    Imath::M44f b;
    a.setTranslation(Imath::V3f(0.0f, 2.0f, 4.0f));
    b.setTranslation(Imath::V3f(4.0f, 2.0f, 0.0f));
    b[0][0] = 3.0f;
    matrices.writableValuesAt(0.0f) = {a};
    matrices.writableValuesAt(4.0f) = {b};
    // Time 1 is a quarter of the way from 0 to 4. Translation (0, 2, 4) to (4, 2, 0) gives (1, 2,
    // 3), [0][0] going 1 to 3 gives 1.5, and [3][3] stays 1.
    const Imath::M44f mid = matrices.valuesAt(1.0f).at(0);
    EXPECT_EQ(mid.translation(), Imath::V3f(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(mid[0][0], 1.5f);
    EXPECT_FLOAT_EQ(mid[3][3], 1.0f);

    HX::VectorAttribute vectors(HX::Sampled);
    vectors.writableValuesAt(0.0f) = {Imath::V3f(0.0f, 0.0f, 0.0f)};
    vectors.writableValuesAt(1.0f) = {Imath::V3f(1.0f, -2.0f, 4.0f)};
    // Halfway from zero to (1, -2, 4) is (0.5, -1, 2).
    EXPECT_EQ(vectors.valuesAt(0.5f).at(0), Imath::V3f(0.5f, -1.0f, 2.0f));
}

TEST(Attribute, ReadsWithoutSamplesOrWithUnequalSamples) {
    FloatAttribute empty(HX::Sampled);
    // With no samples, reads return an empty vector.
    EXPECT_TRUE(empty.valuesAt(1.0f).empty());
    EXPECT_TRUE(empty.sampleTimes().empty());

    auto uneven = sampledFloats({0.0f, 0.0f, 0.0f}, {2.0f});
    // Unequal samples blend only the shorter length: first entries 0 and 2 give 1 at the midpoint.
    EXPECT_EQ(uneven->valuesAt(1.5f), std::vector<float>{1.0f});
}

TEST(Attribute, CopyIsDeepAndKeepsFlagsTimeAndTemporalType) {
    auto source = sampledFloats({1.0f}, {2.0f});
    source->setFlags(0x19);
    source->setCurrentTime(2.0f);
    // The copy has its own sample storage, so changing its value at time 1 leaves the source at 1.
    // Flags, current time, temporal type and sample times carry over.
    FloatAttribute copy(*source);
    copy.writableValuesAt(1.0f)[0] = 99.0f;
    EXPECT_EQ(source->valuesAt(1.0f)[0], 1.0f);
    EXPECT_EQ(copy.flags(), 0x19);
    EXPECT_EQ(copy.currentTime(), 2.0f);
    EXPECT_EQ(copy.temporalType(), HX::Sampled);
    EXPECT_EQ(copy.sampleTimes(), source->sampleTimes());
}

TEST(Attribute, FaceSetKindReplacesOnlyItsBits) {
    IntAttribute attribute(HX::Static);
    attribute.setFlags(0x8 | 0x1);
    // 0x8 | 0x1 becomes 0x8 | 0x2: the old kind bit is cleared, 0x8 stays, and isInternal still
    // reports true.
    attribute.setFaceSetKind(2);
    EXPECT_EQ(attribute.flags(), 0x8 | 0x2);
    EXPECT_EQ(attribute.faceSetKind(), 2);
    EXPECT_TRUE(attribute.isInternal());
}

TEST(Attribute, HashStepsOverSortedTimesThenEachSample) {
    auto attribute = sampledFloats({1.0f, 2.0f}, {3.0f});
    // Built by hand with the same steps: the sorted times as one block, then each sample's values
    // in time order.
    HX::HashState expected;
    const float times[] = {1.0f, 2.0f};
    const float first[] = {1.0f, 2.0f};
    const float second[] = {3.0f};
    expected.step(times, sizeof(times));
    expected.step(first, sizeof(first));
    expected.step(second, sizeof(second));

    HX::HashState actual;
    attribute->hash(actual);
    EXPECT_EQ(actual.text(), expected.text());
}

TEST(Attribute, ConcurrentReadersOfOneMissingTimeShareOneStoredSample) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        // Eight threads read the missing time 1.5 together. Each must get the same stored vector
        // (halfway from 0 to 4 is 2), and only one new sample may be added; 200 rounds give a race
        // room to show.
        auto attribute = sampledFloats(std::vector<float>(64, 0.0f), std::vector<float>(64, 4.0f));
        std::atomic<bool> go{false};
        std::vector<const std::vector<float>*> seen(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                // Busy-waits so the threads start reading as close together as possible.
                while (!go.load()) {
                }
                seen[i] = &attribute->valuesAt(1.5f);
            });
        }
        go = true;
        for (auto& thread : threads) {
            thread.join();
        }
        for (const auto* values : seen) {
            ASSERT_EQ(values, seen[0]);
        }
        ASSERT_EQ(*seen[0], std::vector<float>(64, 2.0f));
        ASSERT_EQ(attribute->sampleTimes().size(), 3u);
    }
}

}  // namespace
