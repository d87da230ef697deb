#include "nodes/reference/ReferencedGraph.h"

#include <utility>

namespace kobu::reference {

ReferencedGraph::ReferencedGraph(NodeFactory factory, int depth,
                                 std::shared_ptr<hxKobuApplicationContext> context)
    : hxKobuGraph(std::move(factory)), m_depth(depth), m_context(std::move(context)) {}

int ReferencedGraph::depthOf(const hxKobuGraph& graph) {
    const auto* referenced = dynamic_cast<const ReferencedGraph*>(&graph);
    return referenced ? referenced->m_depth : 0;
}

std::shared_ptr<hxKobuApplicationContext> ReferencedGraph::contextOf(const hxKobuGraph& graph) {
    if (auto attached = graph.applicationContext()) {
        return attached;
    }
    const auto* referenced = dynamic_cast<const ReferencedGraph*>(&graph);
    return referenced ? referenced->m_context : nullptr;
}

}  // namespace kobu::reference
