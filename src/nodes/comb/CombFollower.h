#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <ImathMatrix.h>
#include <ImathQuat.h>
#include <ImathVec.h>

#include "geo/ScratchVector.h"
#include "nodes/common/StrandWeight.h"

class hxKobuStrandSystem;

namespace kobu::comb {

/// Combs one fibre along a groom: every segment turns towards the weighted tangent of the
/// strands that influence the fibre, each carried from its strand's root normal onto the
/// fibre's rest normal, then spun about that normal by the fibre's spread. Segments keep their
/// lengths.
///
/// Shared read-only by all threads; each thread brings its own `Scratch`.
class CombFollower {
public:
    /// Working storage of one thread, grown to the longest fibre and reused.
    struct Scratch {
        HX::ScratchVector<Imath::V3f> segments;
        std::array<Imath::M33f, 9> turns;
    };

    /// One fibre and what steers it.
    struct Fibre {
        /// The fibre's points, root first; rewritten in place (the root never changes).
        Imath::V3f* points = nullptr;
        std::size_t count = 0;
        /// The fibre's rest normal at the root ("Nref").
        Imath::V3f restNormal;
        /// Its influences in slot order (at most 9).
        const StrandWeight* influences = nullptr;
        std::size_t influenceCount = 0;
        /// How far each segment turns towards the combed direction: 1 takes it fully.
        float strength = 0.0f;
        /// The spread angle about the rest normal, in radians.
        float spreadAngle = 0.0f;
    };

    /// The spread angle of a fibre: (2·draw − 1)·spread·π, in double, rounded to float.
    static float spreadAngle(float draw, float spread);

    /// Combs along the strands of `groom`, which must outlive the follower; the first
    /// `repeatEnds` segments after the root are left alone and not counted in the arc length.
    CombFollower(const hxKobuStrandSystem& groom, int repeatEnds);

    /// Combs the fibre when its strength is above 0.
    void comb(const Fibre& fibre, Scratch& scratch) const;

private:
    /// The combed direction of the segment centred at arc length `s`.
    Imath::V3f combedDirection(const Fibre& fibre, const Scratch& scratch, float s) const;

    const hxKobuStrandSystem& m_groom;
    std::size_t m_repeatEnds;
};

}  // namespace kobu::comb
