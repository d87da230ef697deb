/*
 * Loads a referenced graph file from the shared geometry cache into a fresh ReferencedGraph and
 * evaluates it. It refuses missing paths, unreadable cache files, copies with no "kobu" property,
 * and chains deeper than kMaxDepth. The referencing graph's depth and context reach the copy
 * through depthOf and contextOf. A Reference node inside the copy therefore sees one more level of
 * depth and the same context. Both helpers use a dynamic_cast, so an ordinary hxKobuGraph counts
 * as depth 0 and offers only the context attached to it.
 */
#include "nodes/reference/ReferencedGraph.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cache/GeoCacheManager.h"
#include "engine/hxKobuApplicationContext.h"
#include "nodes/hxKobuNodeFactory.h"

namespace kobu::reference {

ReferencedGraph::ReferencedGraph(NodeFactory factory, int depth,
                                 std::shared_ptr<hxKobuApplicationContext> context)
    : hxKobuGraph(std::move(factory)), m_depth(depth), m_context(std::move(context)) {}

hxKobuData::Ptr ReferencedGraph::evaluateFile(const std::string& path, float time,
                                              const hxKobuGraph& referencing, std::string& error,
                                              bool& failedNodes) {
    // Cleared first so that every early return reports no node failures.
    failedNodes = false;
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        error = "File " + path + " does not exist!";
        return nullptr;
    }
    // A top-level graph gives 1 here. The check comes before the cache fetch, so a chain that has
    // grown too deep stops without reading the file again.
    const int depth = depthOf(referencing) + 1;
    if (depth > kMaxDepth) {
        error = "References nest deeper than " + std::to_string(kMaxDepth) + " levels at " + path +
                "; does a referenced file reference itself?";
        return nullptr;
    }
    const auto cached = HX::GeoCacheManager::instance().fetch(path);
    if (!cached) {
        error = "File " + path + " could not be read!";
        return nullptr;
    }

    // Reusing the referencing graph's context makes every level of a chain share one context; a
    // default one is made only when neither lookup finds one.
    auto context = contextOf(referencing);
    if (!context) {
        context = std::make_shared<hxKobuApplicationContext>();
    }
    const auto graph = std::make_shared<ReferencedGraph>(createKobuNode, depth, context);
    // The private copy is what gets evaluated, so the cached data other readers share is left as
    // it was.
    cached->copyTo(graph);
    if (!graph->properties().child("kobu")) {
        error = "No graph!";
        return nullptr;
    }
    auto result = context->evaluate(graph, time, true);
    // Read even when the result is empty, so the caller learns about failed nodes in both cases.
    failedNodes = graph->hasErrors();
    if (!result) {
        error = "Empty graph returned!";
    }
    return result;
}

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
