#pragma once

#include <memory>
#include <string>

#include "engine/hxKobuData.h"

class hxKobuGraph;

/// The settings of the host that evaluates a graph, and the driver of one evaluation: it
/// pushes its settings into the graph as globals, sets the time, prepares the scene (mesh
/// surfaces and strand systems), evaluates the graph and optionally reports the duration.
///
/// A host embedding the engine derives from it and overrides the virtual operations. The
/// first context of the process creates the process-wide image cache.
class hxKobuApplicationContext : public std::enable_shared_from_this<hxKobuApplicationContext> {
public:
    hxKobuApplicationContext();
    virtual ~hxKobuApplicationContext();

    virtual int repeatEnds() const { return 0; }
    virtual bool supportsInstances() const { return false; }
    virtual int varyingInterp() const { return 0; }
    virtual void hostHook() {}
    /// 0 always, 1 display, 2 render.
    virtual int evaluationMode() const { return 2; }
    /// The mode in which marked meshes are subdivided; 0 subdivides in every mode.
    virtual int subdivisionMode() const { return 2; }
    /// Called each time a node enters or leaves its computation.
    virtual void nodeStateChanged() {}
    /// Called with 0 before, with the share of finished nodes during, and 100 after an
    /// evaluation.
    virtual void reportProgress(int percent) { (void)percent; }

    float densityMultiplier() const { return m_densityMultiplier; }
    void setDensityMultiplier(float value) { m_densityMultiplier = value; }
    float lengthMultiplier() const { return m_lengthMultiplier; }
    void setLengthMultiplier(float value) { m_lengthMultiplier = value; }
    float widthMultiplier() const { return m_widthMultiplier; }
    void setWidthMultiplier(float value) { m_widthMultiplier = value; }
    /// The timing line of an evaluation is written only above 1.
    int reportLevel() const { return m_reportLevel; }
    void setReportLevel(int level) { m_reportLevel = level; }
    const std::string& graphOwnerName() const { return m_graphOwnerName; }
    const std::string& globalName() const { return m_globalName; }
    const std::string& imageSearchPath() const { return m_imageSearchPath; }
    void setImageSearchPath(const std::string& path) { m_imageSearchPath = path; }

    /// Makes `graph` use this context and takes the graph's owner and global names.
    void attach(const std::shared_ptr<hxKobuGraph>& graph);
    /// The graph last attached, while it lives; hosts read its progress from here.
    std::shared_ptr<hxKobuGraph> attachedGraph() const { return m_attachedGraph.lock(); }

    /// Evaluates `graph` at `time`; empty only when `graph` is empty.
    hxKobuData::Ptr evaluate(const std::shared_ptr<hxKobuGraph>& graph, float time, bool quiet);

private:
    void pushGlobals(hxKobuGraph& graph) const;
    void prepareScene(hxKobuGraph& graph) const;
    std::shared_ptr<hxKobuObject> prepareMesh(const HX::GeoObject::Ptr& mesh) const;

    float m_densityMultiplier = 1.0f;
    float m_lengthMultiplier = 1.0f;
    float m_widthMultiplier = 1.0f;
    int m_reportLevel = 0;
    std::string m_graphOwnerName;
    std::string m_globalName;
    std::string m_imageSearchPath;
    std::weak_ptr<hxKobuGraph> m_attachedGraph;
};
