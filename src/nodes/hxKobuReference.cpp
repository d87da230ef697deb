#include "nodes/hxKobuReference.h"

#include <string>

#include "engine/hxKobuGraph.h"
#include "nodes/reference/ReferencedGraph.h"

namespace {

/// The UI hint of a parameter that holds a file name.
constexpr int kFileNameHint = 1;

}  // namespace

void hxKobuReference::declareParameters() {
    m_referenceFile = addStringParameter("reference_file", "", "Reference File", kFileNameHint);
    // The frame defaults to the expression "$F", which the float declaration cannot express;
    // a value stored in the file still wins.
    const bool hasStoredFrame = element().child("frame").attribute("value");
    m_frame = addFloatParameter("frame", 0.0f, "Frame");
    if (!hasStoredFrame) {
        m_frame->setExpressionText("$F");
    }
}

void hxKobuReference::buildOutput() {
    const auto graph = this->graph();
    const std::string pattern = value(m_referenceFile);
    if (!graph || pattern.empty()) {
        return;
    }
    const std::string path = frameFileName(pattern, m_frame);
    if (path.empty()) {
        return;
    }
    std::string error;
    bool failedNodes = false;
    const auto result = kobu::reference::ReferencedGraph::evaluateFile(path, graph->time(), *graph,
                                                                       error, failedNodes);
    if (!result) {
        reportError(error);
        return;
    }
    // The referenced nodes' own errors were logged inside the private graph; saying so here
    // makes them count for this graph's run too, while their results are still used.
    if (failedNodes) {
        reportGraphError("The graph of " + path + " reported errors.");
    }
    const std::string prefix = name() + "_" + std::to_string(nodeId()) + "_";
    for (const HX::GeoObject::Ptr& object : result->objects()) {
        object->setName(prefix + object->name());
        output()->addObject(object);
    }
}
