#pragma once

#include "engine/hxKobuData.h"

namespace kobu::merge {

/// Joins `input` into `output`: its objects (shared, each renamed with `duplicateName` when
/// `output` already has its name), its strand system (which replaces the output's), its
/// imported source meshes and instance sources, its attribute export names (overwriting
/// entries of the same attribute) and its groups (a group whose name `output` already has is
/// kept as it is).
///
/// A group of `input` that names a renamed object is added as a new group that names the
/// object by its new name, so that it keeps selecting the same elements. `input` must be
/// another container than `output`; its renamed objects keep their old index entries there.
void mergeInto(hxKobuData& output, const hxKobuData& input);

}  // namespace kobu::merge
