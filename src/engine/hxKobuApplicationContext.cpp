/*
 * Drives one evaluation of a graph for a host. attach links graph and context, with the graph
 * holding the context and the context holding only a weak reference back. evaluate pushes the host
 * settings into the graph as globals and sets the time. It then fills the graph's scene with a
 * surface for each usable mesh and a strand system for each strand object, evaluates, and clears
 * the scene again. The process-wide setup runs once, from whichever context is constructed first.
 */
#include "engine/hxKobuApplicationContext.h"

#include <mutex>
#include <sstream>

#include <boost/filesystem.hpp>

#include "engine/hxKobuGraph.h"
#include "geo/GeoTriMeshFn.h"
#include "geo/Log.h"
#include "image/ImageCache.h"
#include "strands/hxKobuStrandSystem.h"
#include "subdiv/subdivideMesh.h"

namespace {

// The process-wide pieces every context relies on are made once, whichever thread makes
// the first context.
void initialiseProcessOnce() {
    static std::once_flag once;
    // std::call_once runs the lambda exactly once even when several threads construct contexts at
    // the same time; the others wait until it has finished.
    std::call_once(once, [] {
        HX::ImageCache::global();
        boost::system::error_code ignored;
        boost::filesystem::exists("dummy", ignored);
    });
}

}  // namespace

hxKobuApplicationContext::hxKobuApplicationContext() {
    initialiseProcessOnce();
}

hxKobuApplicationContext::~hxKobuApplicationContext() = default;

// shared_from_this requires this context to be owned by a std::shared_ptr already, and graph must
// not be empty since it is dereferenced at once.
void hxKobuApplicationContext::attach(const std::shared_ptr<hxKobuGraph>& graph) {
    graph->setApplicationContext(shared_from_this());
    m_attachedGraph = graph;
    // Both names are read once, here, from the graph's properties: a graph with no "graph_owner"
    // gets "None", and later edits to those properties are seen only when attach runs again.
    m_graphOwnerName = graph->stringProperty("graph_owner", "None");
    m_globalName = graph->stringProperty("global_name", "");
}

void hxKobuApplicationContext::pushGlobals(hxKobuGraph& graph) const {
    graph.setGlobal("density", m_densityMultiplier);
    graph.setGlobal("width", m_widthMultiplier);
    graph.setGlobal("length", m_lengthMultiplier);
    graph.setGlobal("repeatEnds", repeatEnds());
    graph.setGlobal("varyingInterp", varyingInterp());
    graph.setGlobal("evaluation_mode", evaluationMode());
    graph.setGlobal("supportsInstances", supportsInstances());
    graph.setGlobal("imageSearchPath", m_imageSearchPath);
}

hxKobuData::Ptr hxKobuApplicationContext::evaluate(const std::shared_ptr<hxKobuGraph>& graph,
                                                   float time, bool quiet) {
    if (!graph) {
        return nullptr;
    }
    // Settings and time go in before evaluating so nodes see this evaluation's values, and the
    // scene is cleared first so meshes and strand systems prepared earlier are not added twice.
    pushGlobals(*graph);
    graph->setTime(time);
    graph->clearScene();
    prepareScene(*graph);
    hxKobuData::Ptr result = graph->evaluate();
    // Written only when reportLevel exceeds 1 and the caller did not ask for quiet; with the owner
    // "groom" the line reads "groom's Graph Evaluation Took: 0.5.", and without an owner it starts
    // with a space.
    if (m_reportLevel > 1 && !quiet) {
        std::ostringstream line;
        if (!m_graphOwnerName.empty()) {
            line << m_graphOwnerName << "'s";
        }
        line << " Graph Evaluation Took: " << graph->lastEvaluationTime() << ".";
        HX::logInfo(line.str());
    }
    // Clearing again releases the prepared surfaces and strand systems, which the graph would
    // otherwise keep until its next evaluation.
    graph->clearScene();
    return result;
}

// Every mesh is added before any strand system is created, each group in the graph's object order;
// a mesh that yields no surface is left out without a message.
void hxKobuApplicationContext::prepareScene(hxKobuGraph& graph) const {
    for (const auto& object : graph.objects()) {
        if (object->type() != HX::Mesh) {
            continue;
        }
        if (auto sceneObject = prepareMesh(object)) {
            graph.addSceneObject(std::move(sceneObject));
        }
    }
    for (const auto& object : graph.objects()) {
        if (object->type() == HX::Strands) {
            if (auto system = hxKobuStrandSystem::create(object, repeatEnds())) {
                graph.addStrandSystem(std::move(system));
            }
        }
    }
}

std::shared_ptr<hxKobuObject> hxKobuApplicationContext::prepareMesh(
    const HX::GeoObject::Ptr& mesh) const {
    HX::GeoObject::Ptr prepared = mesh;
    // With the defaults both modes are 2, so marked meshes are subdivided; a host evaluating in
    // display mode (1) while subdividing in render mode (2) gets unsubdivided meshes, and
    // subdivision mode 0 subdivides in every mode.
    const bool subdivisionAllowed = subdivisionMode() == evaluationMode() || subdivisionMode() == 0;
    const auto subd = mesh->findAttribute<std::int32_t>("subd");
    // Only a first "subd" value of exactly 1 marks the mesh; a missing or empty attribute, or any
    // other value, leaves it as it is.
    if (subdivisionAllowed && subd && !subd->values().empty() && subd->values()[0] == 1) {
        prepared = subdivideMesh(mesh);
    }
    // Pref and Nref are looked up on the mesh actually wrapped, so after subdivision they count
    // only if the subdivided mesh carries them.
    const std::string restPositions = prepared->hasAttribute("Pref") ? "Pref" : "P";
    const std::string restNormals = prepared->hasAttribute("Nref") ? "Nref" : "N";
    const auto surface = HX::GeoTriMeshFn::create(prepared, restPositions, restNormals);
    if (!surface) {
        return nullptr;
    }
    surface->buildTransforms();
    auto sceneObject = std::make_shared<hxKobuObject>();
    sceneObject->surface = surface;
    // The name comes from the input mesh while mesh and surface are the possibly subdivided ones,
    // so lookups by the input name still find the object.
    sceneObject->name = mesh->name();
    sceneObject->mesh = surface->mesh();
    return sceneObject;
}
