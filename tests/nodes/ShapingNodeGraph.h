#pragma once

// Graphs of one node that reshapes prepared objects in place, for the tests of such nodes.

#include <map>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <tbb/global_control.h>

#include "GeometryBuilders.h"
#include "NodeTestGraph.h"

namespace kobu_test {

/// Parameter name to value text.
using ParameterValues = std::map<std::string, std::string>;

/// The XML of one node element named `name` of type `type` with id `id`, its inputs given as
/// upstream ids, and `parameters`.
inline std::string nodeXml(const std::string& name, const std::string& type, int id,
                           const std::vector<int>& inputs, const ParameterValues& parameters) {
    std::string xml =
        "<" + name + " type=\"" + type + "\"><id value=\"" + std::to_string(id) + "\"/>";
    for (std::size_t port = 0; port < inputs.size(); ++port) {
        xml +=
            "<input" + std::to_string(port) + " value=\"" + std::to_string(inputs[port]) + "\"/>";
    }
    for (const auto& entry : parameters) {
        xml += "<" + entry.first + " value=\"" + entry.second + "\"/>";
    }
    return xml + "</" + name + ">";
}

/// A graph whose root "shape" (id 3, of type `type`) works on the prepared objects (id 1).
inline std::string shapingGraph(const std::string& type, const ParameterValues& parameters,
                                int seed = 0) {
    return "<kobu root=\"shape\" seed=\"" + std::to_string(seed) +
           "\"/><prepared type=\"prepared\"><id value=\"1\"/></prepared>" +
           nodeXml("shape", type, 3, {1}, parameters);
}

/// `count` upright fibres of `points` unit-spaced vertices, rooted along x, with normal +z and
/// their true "length".
inline HX::GeoObject::Ptr uprightFibres(int count, int points) {
    FibresBuilder builder;
    for (int f = 0; f < count; ++f) {
        builder.fibre(uprightCurve(Imath::V3f(static_cast<float>(f), 0.0f, 0.0f), points));
    }
    auto fibres = builder.build();
    setValues(*fibres, "length",
              std::vector<float>(static_cast<std::size_t>(count), static_cast<float>(points - 1)));
    return fibres;
}

/// The positions of the fibres object "fibres" after evaluating `xml` on `objects`.
inline std::vector<Imath::V3f> shapedPositions(const std::string& xml,
                                               const std::vector<HX::GeoObject::Ptr>& objects) {
    return valuesOf<Imath::V3f>(evaluateGraph(makeNodeGraph(xml, objects)), "fibres", "P");
}

/// Evaluates `xml` on `objects` with one thread and with all threads; the positions of
/// "fibres" must agree exactly.
inline void expectSameWithOneThread(const std::string& xml,
                                    const std::vector<HX::GeoObject::Ptr>& objects) {
    std::vector<Imath::V3f> serial;
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = shapedPositions(xml, objects);
    }
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(shapedPositions(xml, objects), serial);
}

}  // namespace kobu_test
