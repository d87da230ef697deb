#pragma once

// Graphs and fibres for the tests of the nodes that reshape fibres in place.

#include <string>
#include <vector>

#include <ImathRandom.h>
#include <ImathVec.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "GeometryBuilders.h"
#include "NodeTestGraph.h"

namespace kobu_test {

/// A Fibres object "fib" of `fibreCount` random polylines of 3 to 14 points in the unit cube,
/// each with normal `normal` and its "length".
inline HX::GeoObject::Ptr randomFibres(int fibreCount, unsigned seed,
                                       const Imath::V3f& normal = Imath::V3f(0, 0, 1)) {
    FibresBuilder builder("fib");
    std::vector<float> lengths;
    Imath::Rand32 random(seed);
    for (int f = 0; f < fibreCount; ++f) {
        std::vector<Imath::V3f> curve;
        const int count = 3 + static_cast<int>(random.nexti() % 12);
        float length = 0.0f;
        for (int k = 0; k < count; ++k) {
            curve.emplace_back(random.nextf(), random.nextf(), random.nextf());
            length += k > 0 ? (curve[k] - curve[k - 1]).length() : 0.0f;
        }
        builder.fibre(curve, normal);
        lengths.push_back(length);
    }
    auto fibres = builder.build();
    setValues(*fibres, "length", lengths);
    return fibres;
}

/// A graph whose root, the node "shaper" of `type` (id 2), works on the objects of a
/// "prepared" node (id 1); `parameters` are its parameter elements.
inline std::string shapingGraph(const std::string& type, const std::string& parameters,
                                int seed = 0) {
    return "<kobu root=\"shaper\" seed=\"" + std::to_string(seed) +
           "\"/><fib type=\"prepared\"><id value=\"1\"/></fib><shaper type=\"" + type +
           "\"><id value=\"2\"/><input0 value=\"1\"/>" + parameters + "</shaper>";
}

/// The result of a node of `type` with `parameters` on `fibres` (posed by the graph's motion
/// pass, like every graph result).
inline hxKobuData::Ptr shaped(const std::string& type, const HX::GeoObject::Ptr& fibres,
                              const std::string& parameters) {
    return evaluateGraph(makeNodeGraph(shapingGraph(type, parameters), {fibres}));
}

/// The errors a node of `type` with default parameters reports on `fibres`, after requiring
/// that it produced nothing.
inline std::string shapingErrors(const std::string& type, const HX::GeoObject::Ptr& fibres) {
    const auto graph = makeNodeGraph(shapingGraph(type, ""), {fibres});
    EXPECT_EQ(evaluateGraph(graph)->objectCount(), 0);
    return graph->errorText();
}

/// Requires a node of `type` to change `fibres` and to give the same positions and lengths
/// with one thread and with all threads.
inline void expectSameWithOneThreadAndAllThreads(const std::string& type,
                                                 const HX::GeoObject::Ptr& fibres,
                                                 const std::string& parameters) {
    hxKobuData::Ptr serial;
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = shaped(type, fibres, parameters);
    }
    const hxKobuData::Ptr parallel = shaped(type, fibres, parameters);
    const auto positions = valuesOf<Imath::V3f>(serial, "fib", "P");
    ASSERT_FALSE(positions.empty());
    EXPECT_NE(positions, fibres->findAttribute<Imath::V3f>("P")->values());
    EXPECT_EQ(valuesOf<Imath::V3f>(parallel, "fib", "P"), positions);
    EXPECT_EQ(valuesOf<float>(parallel, "fib", "length"), valuesOf<float>(serial, "fib", "length"));
}

}  // namespace kobu_test
