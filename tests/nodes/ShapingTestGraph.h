#pragma once

// Graphs and fibres for the tests of the nodes that reshape fibres in place.

#include <string>
#include <vector>

#include <ImathRandom.h>
#include <ImathVec.h>

namespace kobu_test {

/// `fibreCount` random polylines of 3 to 14 points in the unit cube.
inline std::vector<std::vector<Imath::V3f>> randomCurves(int fibreCount, unsigned seed) {
    std::vector<std::vector<Imath::V3f>> curves;
    Imath::Rand32 random(seed);
    for (int f = 0; f < fibreCount; ++f) {
        std::vector<Imath::V3f> curve;
        const int count = 3 + static_cast<int>(random.nexti() % 12);
        for (int k = 0; k < count; ++k) {
            curve.emplace_back(random.nextf(), random.nextf(), random.nextf());
        }
        curves.push_back(curve);
    }
    return curves;
}

/// A graph whose root, the node "shaper" of `type` (id 2), works on the objects of a
/// "prepared" node (id 1); `parameters` are its parameter elements.
inline std::string shapingGraph(const std::string& type, const std::string& parameters,
                                int seed = 0) {
    return "<kobu root=\"shaper\" seed=\"" + std::to_string(seed) +
           "\"/><fib type=\"prepared\"><id value=\"1\"/></fib><shaper type=\"" + type +
           "\"><id value=\"2\"/><input0 value=\"1\"/>" + parameters + "</shaper>";
}

}  // namespace kobu_test
