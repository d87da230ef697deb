#pragma once

#include "engine/hxKobuNode.h"

/// Joins the data of its second input into that of its first: objects (an object whose name
/// is taken is renamed name + "_duplicate" + k), the strand system, imported meshes, instance
/// sources, attribute export names and groups. Works in place and builds its whole output; it
/// has no parameters of its own.
class hxKobuMerge : public hxKobuNode {
public:
    void buildOutput() override;
};
