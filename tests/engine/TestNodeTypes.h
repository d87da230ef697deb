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
    std::string typeName() const override { return "source"; }
    int category() const override { return 3; }
    void declareParameters() override {
        addIntParameter("count", 4, "Count");
        addBoolParameter("withMotion", false, "With Motion");
    }
    void inputLimits(int& required, int& ports, bool& creates) const override {
        required = 0;
        ports = 0;
        creates = true;
    }
    bool validateInputs(bool) override;

private:
    static void addMotion(HX::GeoObject& fibres, int count);
};

/// Evaluates its "value" parameter for every element (or, with "perVertex", every vertex)
/// of each Fibres object and stores the first component in the attribute "result". Works in
/// place on its one required input and respects the group filter.
class ProbeNode : public hxKobuNode {
public:
    std::string typeName() const override { return "probe"; }
    void declareParameters() override {
        addFloatParameter("value", 1.0f, "Value");
        addBoolParameter("perVertex", false, "Per Vertex");
    }
    void inputLimits(int& required, int& ports, bool& creates) const override {
        required = 1;
        ports = 1;
        creates = false;
    }
    bool acceptsObjectType(int type) const override { return type == HX::Fibres; }
    bool beginObject() override;
    /// The guide-influence total weights the driver gave the last object, if any.
    std::shared_ptr<HX::FloatAttribute> influencesSeen;
    void computeRange(int begin, int end) override;

private:
    std::vector<float>* m_result = nullptr;
    bool m_perVertex = false;
};

/// Copies the objects of its two required inputs into a new output, renaming those of the
/// second input with a "b_" prefix.
class PairNode : public hxKobuNode {
public:
    std::string typeName() const override { return "pair"; }
    void inputLimits(int& required, int& ports, bool& creates) const override {
        required = 2;
        ports = 2;
        creates = true;
    }
    bool validateInputs(bool) override;
};

/// A generator that reports an error whenever it computes.
class FailingNode : public hxKobuNode {
public:
    std::string typeName() const override { return "failing"; }
    void inputLimits(int& required, int& ports, bool& creates) const override {
        required = 0;
        ports = 0;
        creates = true;
    }
    bool validateInputs(bool) override {
        reportError("cannot work today");
        return false;
    }
};

/// Copies every prepared scene mesh of the graph into its output, and adds an empty object
/// named "strands:" + name for every strand system of the graph.
class SceneNode : public hxKobuNode {
public:
    std::string typeName() const override { return "scene"; }
    void inputLimits(int& required, int& ports, bool& creates) const override {
        required = 0;
        ports = 0;
        creates = true;
    }
    bool validateInputs(bool) override;
};

/// Makes a Fibres object "groomed" of two fibres with per-fibre "Pref" and "Nref", and hands
/// on the graph's first strand system, so that the nodes downstream get guide influences.
class GroomedNode : public hxKobuNode {
public:
    std::string typeName() const override { return "groomed"; }
    void inputLimits(int& required, int& ports, bool& creates) const override {
        required = 0;
        ports = 0;
        creates = true;
    }
    bool validateInputs(bool) override;
};

std::shared_ptr<hxKobuNode> createTestNode(const std::string& typeName);

/// A graph whose properties document is `xml`, with the test node types.
hxKobuGraph::Ptr makeGraph(const std::string& xml);

/// The values of the Float attribute `name` of the object `object` in `data`.
std::vector<float> floats(const hxKobuData::Ptr& data, const std::string& object, const std::string& name);

}  // namespace kobu_test
