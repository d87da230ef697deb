#include "GenPtcProgressContext.h"

#include <malloc.h>

#include "TerminalProgress.h"
#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"

void GenPtcProgressContext::reportProgress(int percent) {
    if (percent >= 100) {
        show("writing the point cloud");
    } else {
        show(percent <= 0 ? "preparing the scene" : "evaluating");
    }
}

void GenPtcProgressContext::nodeStateChanged() {
    // Between nodes the heap holds what the last one freed (its scratch, the points a Grow
    // consumed) in free chunks that still count as resident; handing them back before the
    // next node allocates keeps the run's peak near what is live. A few milliseconds per node.
    malloc_trim(0);
    show("evaluating");
}

void GenPtcProgressContext::show(const std::string& fallbackActivity) {
    if (!m_progress.enabled()) {
        return;
    }
    const auto graph = attachedGraph();
    if (!graph) {
        return;
    }
    std::string activity = fallbackActivity;
    // Nodes compute one at a time (a node pulls its inputs before it starts), so at most one
    // is computing.
    for (const auto& node : graph->nodes()) {
        if (node->isComputing()) {
            activity = node->name() + " (" + node->typeName() + ")";
            break;
        }
    }
    m_progress.update(graph->finishedNodeCount(), graph->countedNodeTotal(), activity);
}
