#pragma once

#include <memory>
#include <string>

#include "engine/hxKobuData.h"
#include "engine/hxKobuGraph.h"

class hxKobuApplicationContext;

namespace kobu::reference {

/// The private graph a Reference node evaluates: a copy of a referenced graph file, which also
/// remembers how deep in a chain of references it sits and which context evaluates it.
///
/// The context is kept beside the graph rather than attached to it, so that the host hears
/// progress only from its own graph; a Reference node inside this graph finds it through
/// `contextOf` and can evaluate further references, while `depthOf` lets it refuse a chain
/// that never ends (a file that references itself).
class ReferencedGraph : public hxKobuGraph {
public:
    /// The deepest chain of references that is evaluated.
    static constexpr int kMaxDepth = 16;

    /// A graph at `depth` in a chain of references (1 for one referenced by a top-level
    /// graph), evaluated by `context`.
    ReferencedGraph(NodeFactory factory, int depth,
                    std::shared_ptr<hxKobuApplicationContext> context);

    /// Evaluates the graph stored in the cache file at `path`, at `time`, for a node of
    /// `referencing`: the file comes from the process-wide geometry cache (read once, shared,
    /// never changed), is copied into a private graph one level deeper, and evaluated by the
    /// context that evaluates `referencing` (a default one when there is none).
    ///
    /// Returns the result, or nothing with `error` set to the sentence a node reports: when
    /// nothing exists at `path`, it cannot be read as a cache file, it holds no graph, the
    /// chain of references would grow deeper than `kMaxDepth`, or the evaluation fails.
    /// `failedNodes` tells whether nodes of the referenced graph reported errors (they are
    /// logged already; the result holds whatever its root still produced).
    static hxKobuData::Ptr evaluateFile(const std::string& path, float time,
                                        const hxKobuGraph& referencing, std::string& error,
                                        bool& failedNodes);

    int depth() const { return m_depth; }

    /// How deep `graph` sits in a chain of references: 0 for a graph nobody references.
    static int depthOf(const hxKobuGraph& graph);
    /// The context that evaluates `graph`: the one attached to it, or, for a referenced graph,
    /// the one its referencing node used; empty when there is neither.
    static std::shared_ptr<hxKobuApplicationContext> contextOf(const hxKobuGraph& graph);

private:
    int m_depth;
    std::shared_ptr<hxKobuApplicationContext> m_context;
};

}  // namespace kobu::reference
