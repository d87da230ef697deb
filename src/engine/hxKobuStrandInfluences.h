#pragma once

#include <string>

#include "engine/hxKobuNode.h"

class hxKobuStrandSystem;

/// Binds `system` to the surface of `source` (the first imported mesh of a node's input).
void bindStrandSystem(hxKobuStrandSystem& system, const hxKobuObject& source);

/// Builds the search trees of `system` when they are missing.
void prepareStrandSystem(hxKobuStrandSystem& system);

/// The guide-influence attributes of `object` for `system`: reused when the object already
/// holds them with the right lengths for `elementCount` elements, else made and computed in
/// parallel. Empty for an object without "Pref" and "Nref". `seed` drives the random choice of
/// groom parts. When the rest arrays are too short for the elements, nothing is stored, the
/// state is empty and `failure` says why.
hxKobuNode::StrandSystemState computeStrandInfluences(hxKobuStrandSystem& system,
                                                      HX::GeoObject& object, int elementCount,
                                                      int seed, std::string& failure);

/// Removes the guide-influence attributes of `system` from `object`.
void removeStrandInfluences(const hxKobuStrandSystem& system, HX::GeoObject& object);
