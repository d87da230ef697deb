#pragma once

#include <string>

#include "geo/GeoObject.h"

class hxKobuStrandSystem;

namespace kobu::convert {

/// How the strands of a system are turned into fibres.
struct StrandsToFibresSettings {
    /// Extra copies of each strand's root and tip, as the graph global "repeatEnds" asks.
    int repeatEnds = 0;
    /// Take every strand back from its pose to its reference place.
    bool undoPose = false;
    /// Give the fibres the strands' pose as their motion; without it they get none.
    bool posed = false;
};

/// Writes `system` into `fibres`, a Fibres object whose time is already set: first the way a
/// Strands object holds it (the system's own values and per-strand attributes stay on the
/// object), then the standard fibre attributes, built anew, with one fibre per strand. A strand
/// without points makes no fibre but still uses up its id, so ids stay the strand indices.
///
/// Returns false, with `error` set and the object left without fibre attributes, when the
/// vertices would need more memory than the machine has.
bool strandsToFibres(const hxKobuStrandSystem& system, const StrandsToFibresSettings& settings,
                     const HX::GeoObject::Ptr& fibres, std::string& error);

}  // namespace kobu::convert
