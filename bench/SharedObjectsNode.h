#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/hxKobuNode.h"
#include "engine/hxKobuNodeTraits.h"

namespace kobu_bench {

/// A generator that hands prepared objects to the graph without copying them, so that a
/// benchmark times the nodes downstream and not the making of their input. Only for nodes
/// that leave their input unchanged, or that are timed on a fresh copy each run.
class SharedObjectsNode : public hxKobuNode {
public:
    explicit SharedObjectsNode(std::vector<HX::GeoObject::Ptr> objects)
        : m_objects(std::move(objects)) {}

    /// A node of the type name `typeName` handing on `objects`.
    static std::shared_ptr<hxKobuNode> make(const std::string& typeName,
                                            std::vector<HX::GeoObject::Ptr> objects) {
        auto node = std::make_shared<SharedObjectsNode>(std::move(objects));
        node->setType(typeName, generatorNode().createsOutput().buildsWholeOutput());
        return node;
    }

    void buildOutput() override {
        for (const auto& object : m_objects) {
            output()->addObject(object);
        }
    }

private:
    std::vector<HX::GeoObject::Ptr> m_objects;
};

}  // namespace kobu_bench
