#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <ImathVec.h>

#include "geo/GeoObject.h"
#include "geo/KDTree.h"

class hxKobuStrandSystem;

namespace kobu::clumping {

/// The clump centres fibres gather around: one curve per fibre of a clump-source fibres object
/// (a strand system built with the graph's repeated ends), found by the fibre's rest root.
///
/// A clump's search point is its fibre's "Pref" when the object holds one per fibre, else the
/// fibre's root vertex ("P" at "rootID"), so that the index found always names a clump curve.
/// Built on one thread; `nearest` is read-only and safe from any number of threads.
class ClumpSources {
public:
    /// Builds the clump curves and their search tree from `fibres`. An object whose curves or
    /// roots do not fit its points gets no search points (see `isUsable`).
    ClumpSources(const HX::GeoObject& fibres, int repeatEnds);
    ~ClumpSources();
    ClumpSources(const ClumpSources&) = delete;
    ClumpSources& operator=(const ClumpSources&) = delete;

    /// The number of fibres the clump-source object holds.
    std::size_t fibreCount() const { return m_fibreCount; }
    /// Whether there is at least one clump to search.
    bool isUsable() const { return !m_points.empty(); }
    /// The clump curves, one per clump-source fibre.
    const hxKobuStrandSystem& curves() const { return *m_curves; }

    /// The clump whose search point is nearest to `position` and strictly closer than
    /// `radius`; none when there is none, and for a radius that is not above 0 (or NaN).
    std::optional<std::size_t> nearest(const Imath::V3f& position, float radius) const;

private:
    /// Fills the search points; false when a root lies outside the object's points.
    bool collectSearchPoints(const HX::GeoObject& fibres);

    std::shared_ptr<hxKobuStrandSystem> m_curves;
    std::size_t m_fibreCount = 0;
    std::vector<Imath::V3f> m_points;
    HX::KDTree<float> m_tree;
};

}  // namespace kobu::clumping
