#pragma once

#include "engine/hxKobuNode.h"

/// Brings the fur file's geometry into the graph: the prepared scene meshes, one groom, one
/// guide set or the feather objects whose names match a wildcard pattern. It builds its whole
/// output; imported geometry is a fresh copy on every evaluation, while
/// imported strand systems are shared with the graph and must not be modified downstream.
class hxKobuImport : public hxKobuNode {
public:
    /// The kinds of the "type" menu.
    enum Kind : int { Geometry = 0, Groom = 1, Guides = 2, Feather = 3 };

    void declareParameters() override;
    void buildOutput() override;

private:
    int importGeometry(hxKobuGraph& graph, const std::string& pattern, float time);
    bool importStrandSystem(hxKobuGraph& graph, const std::string& pattern, int systemType);
    int importFeathers(hxKobuGraph& graph, const std::string& pattern, float time);
    void recordExportNames(int objectType);

    hxKobuStringParameter m_geometry;
    hxKobuIntParameter m_type;
};
