#pragma once

// A stand-in for the upstream nodes of a node under test, and the graph and context around it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"
#include "geo/GeoObject.h"
#include "nodes/hxKobuNodeFactory.h"

namespace kobu_test {

/// A generator (type "prepared") whose output holds fresh copies of objects made by a test,
/// and optionally one group, so that nodes working in place never change the originals.
class PreparedObjectsNode : public hxKobuNode {
public:
    PreparedObjectsNode(std::vector<HX::GeoObject::Ptr> objects,
                        std::shared_ptr<hxKobuData::Group> group)
        : m_objects(std::move(objects)), m_group(std::move(group)) {}

    void buildOutput() override {
        for (const auto& object : m_objects) {
            output()->addObject(object->duplicate());
        }
        if (m_group) {
            output()->addGroup(m_group);
        }
    }

private:
    std::vector<HX::GeoObject::Ptr> m_objects;
    std::shared_ptr<hxKobuData::Group> m_group;
};

/// The host settings a test varies.
struct HostSettings {
    int repeatEnds = 0;
    int varyingInterp = 0;
    float lengthMultiplier = 1.0f;
    float widthMultiplier = 1.0f;
};

/// A host whose globals come from `HostSettings`.
class TestContext : public hxKobuApplicationContext {
public:
    explicit TestContext(const HostSettings& settings) : m_settings(settings) {
        setLengthMultiplier(settings.lengthMultiplier);
        setWidthMultiplier(settings.widthMultiplier);
    }
    int repeatEnds() const override { return m_settings.repeatEnds; }
    int varyingInterp() const override { return m_settings.varyingInterp; }

private:
    HostSettings m_settings;
};

/// A graph of the XML text `xml` with every node type of the factory, whose "prepared" nodes
/// output `objects` and `group`.
inline hxKobuGraph::Ptr makeNodeGraph(const std::string& xml,
                                      std::vector<HX::GeoObject::Ptr> objects,
                                      std::shared_ptr<hxKobuData::Group> group = nullptr) {
    auto graph =
        std::make_shared<hxKobuGraph>([objects = std::move(objects), group = std::move(group)](
                                          const std::string& type) -> hxKobuNode::Ptr {
            if (type == "prepared") {
                auto node = std::make_shared<PreparedObjectsNode>(objects, group);
                node->setType(type, generatorNode().createsOutput().buildsWholeOutput());
                return node;
            }
            return createKobuNode(type);
        });
    graph->properties().load_string(xml.c_str());
    return graph;
}

/// Evaluates `graph` at time 0 through a context with `settings`.
inline hxKobuData::Ptr evaluateGraph(const hxKobuGraph::Ptr& graph,
                                     const HostSettings& settings = {}) {
    auto context = std::make_shared<TestContext>(settings);
    context->attach(graph);
    return context->evaluate(graph, 0.0f, true);
}

/// The values of attribute `name` of the object `object` in `data`; empty when either is missing.
template <typename T>
std::vector<T> valuesOf(const hxKobuData::Ptr& data, const std::string& object,
                        const std::string& name) {
    const auto found = data ? data->getObject(object) : nullptr;
    const auto attribute = found ? found->findAttribute<T>(name) : nullptr;
    return attribute ? attribute->values() : std::vector<T>();
}

}  // namespace kobu_test
