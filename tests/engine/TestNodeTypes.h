#pragma once

// Small node types that exercise the engine without any real grooming node.

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"
#include "engine/hxKobuNodeDataBlock.h"

namespace kobu_test {

/// Makes a Fibres object "fibres" of "count" fibres with 3 vertices each: per-fibre "width"
/// = fibre index and "id" = fibre index, per-vertex "speed" = vertex index, and a group
/// "evens" holding the even ids. With "withMotion" it adds what the graph's motion pass
/// reads: fibre 1 is turned 90 degrees about z around its root and lifted by 1 in z.
/// Creates its output; has no input.
class SourceNode : public hxKobuNode {
public:
    int runs = 0;
    void declareParameters() override {
        m_count = addIntParameter("count", 4, "Count");
        m_withMotion = addBoolParameter("withMotion", false, "With Motion");
    }
    void buildOutput() override;

private:
    hxKobuIntParameter m_count;
    hxKobuBoolParameter m_withMotion;
    static void addMotion(HX::GeoObject& fibres, int count);
};

/// Evaluates its "value" parameter for every element (or, with "perVertex", every vertex)
/// of each Fibres object and stores the first component in the attribute "result". Works in
/// place on its one required input and respects the group filter.
class ProbeNode : public hxKobuNode {
public:
    void declareParameters() override {
        m_value = addFloatParameter("value", 1.0f, "Value");
        m_perVertexParameter = addBoolParameter("perVertex", false, "Per Vertex");
        m_scale = addFloatParameter("scale", 1.0f, "Scale");
    }
    bool beginObject() override;
    void endEvaluation() override { ++evaluationsEnded; }
    /// The guide-influence total weights the driver gave the last object, if any.
    std::shared_ptr<HX::FloatAttribute> influencesSeen;
    /// "scale" read once per object, in object order.
    std::vector<float> scalesSeen;
    int evaluationsEnded = 0;
    /// The node's standard seed, as the last object saw it.
    int seedSeen = 0;
    void computeRange(int begin, int end) override;

private:
    hxKobuFloatParameter m_value;
    hxKobuBoolParameter m_perVertexParameter;
    hxKobuFloatParameter m_scale;
    std::vector<float>* m_result = nullptr;
    bool m_perVertex = false;
};

/// Copies the objects of its two required inputs into a new output, renaming those of the
/// second input with a "b_" prefix.
class PairNode : public hxKobuNode {
public:
    void buildOutput() override;
};

/// A generator that reports an error whenever it computes.
class FailingNode : public hxKobuNode {
public:
    void buildOutput() override { reportError("cannot work today"); }
};

/// Copies every prepared scene mesh of the graph into its output, and adds an empty object
/// named "strands:" + name for every strand system of the graph.
class SceneNode : public hxKobuNode {
public:
    void buildOutput() override;
};

/// Makes a Fibres object "groomed" of two fibres with per-fibre "Pref" and "Nref", and hands
/// on the graph's first strand system, so that the nodes downstream get guide influences.
class GroomedNode : public hxKobuNode {
public:
    void buildOutput() override;
};

/// Makes the test node types above from their type names, with their traits.
std::shared_ptr<hxKobuNode> createTestNode(const std::string& typeName);

/// A graph whose properties document is `xml`, with the test node types.
hxKobuGraph::Ptr makeGraph(const std::string& xml);

/// The values of the Float attribute `name` of the object `object` in `data`.
std::vector<float> floats(const hxKobuData::Ptr& data, const std::string& object,
                          const std::string& name);

}  // namespace kobu_test
