#pragma once

#include "nodes/common/FrameFileNode.h"

/// Brings in the result of the graph stored in another fur file, usually one file per frame:
/// the file name is a template that receives the frame number ("shot.%04d.fur"). The file is
/// read through the process-wide geometry cache, a private copy of its graph is evaluated at
/// the current time, and every object of the result joins the output renamed
/// node name + "_" + node id + "_" + its name.
///
/// A source node: no inputs; creates and builds its whole output. Keeps nothing between
/// evaluations but what the cache keeps.
class hxKobuReference : public kobu::FrameFileNode {
public:
    void declareParameters() override;
    void buildOutput() override;

private:
    hxKobuStringParameter m_referenceFile;
    hxKobuFloatParameter m_frame;
};
