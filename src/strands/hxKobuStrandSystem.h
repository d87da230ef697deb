#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathRandom.h>
#include <ImathVec.h>

#include "geo/Attribute.h"
#include "geo/AttributeContainer.h"
#include "geo/GeoObject.h"
#include "geo/GeoTriMeshFn.h"
#include "geo/KDTree.h"
#include "strands/hxKobuStrand.h"

/// A set of curves that steer generated fur, built from a Strands object: a groom (type 0),
/// whose strands carry per-strand values that fibres sample from their nearest strands, or a
/// guide set (type 1), whose guides bend fibres within a per-guide radius of influence.
///
/// It answers which strands are near a surface point and how much each counts, binds its
/// strands to a surface so that they carry the surface's motion, and writes itself back into a
/// Strands object. Always held through `Ptr` and shared, never copied, by the nodes that use
/// it.
///
/// Thread safety: `setSurface` and `prepare` run on one thread between parallel passes (the
/// binding itself runs in parallel). Once prepared, every query is read-only and may run from
/// any number of threads at once.
class hxKobuStrandSystem : public std::enable_shared_from_this<hxKobuStrandSystem> {
public:
    using Ptr = std::shared_ptr<hxKobuStrandSystem>;

    enum SystemType : int { Groom = 0, GuideSet = 1 };

    /// The number of influence slots of an element (a fibre or a point).
    static constexpr int kInfluenceSlots = 9;

    /// Builds the system from a Strands object, dropping `repeatEnds` points at each end of
    /// every curve; a curve with fewer than 2·`repeatEnds` points becomes a strand without
    /// points. An object without "numVertices", "P" or "N", or whose curves run past the end of
    /// "P", gives a system without strands; unless the object has none of the three, this is
    /// reported.
    hxKobuStrandSystem(const HX::GeoObject& strands, int repeatEnds);

    /// The system built from `strands`, or an empty pointer when there is no object.
    static Ptr create(const HX::GeoObject::Ptr& strands, int repeatEnds);

    /// Writes the system into `target` (a new Strands object named like the system when empty)
    /// so that building a system from it with no repeated ends gives this one back. Returns the
    /// object written.
    HX::GeoObject::Ptr toStrandsObject(HX::GeoObject::Ptr target = nullptr) const;

    /// Binds every strand to `surface`: its closest point, the surface's motion there, the
    /// texture coordinates "s" and "t" and the surface frame. A surface whose mesh differs by
    /// name from the current one (or any surface when `force`) replaces it and discards the
    /// root trees; a surface without points leaves the system unbound. Builds the surface's
    /// transforms when they are missing. A strand whose root finds no surface point keeps its
    /// previous binding.
    void setSurface(const HX::GeoTriMeshFn::Ptr& surface, bool force);

    /// Builds the root positions (reference root plus surface offset) and the posed root
    /// positions (first point plus pose offset) with their trees, when missing.
    void prepare();

    std::size_t strandCount() const { return m_strands.size(); }
    const std::vector<hxKobuStrand>& strands() const { return m_strands; }
    const hxKobuStrand& strand(std::size_t index) const { return m_strands[index]; }
    /// Mutable access, for `hxKobuStrand::transportFrames`.
    hxKobuStrand& strand(std::size_t index) { return m_strands[index]; }

    /// The per-strand attribute of that name (one float per strand), or empty.
    std::shared_ptr<HX::FloatAttribute> attribute(const std::string& name) const;
    bool hasAttribute(const std::string& name) const;

    /// Groom weights of the `k` strands whose roots are nearest to `position`, facing `normal`:
    /// each weight is normal·(strand normal) over the squared distance (negative ones and, when
    /// a radius of influence is set, those beyond it count 0). Writes `k` strand indices,
    /// weights and squared distances (room for `k` each; slots without a strand are 0; `k` is
    /// at most `kInfluenceSlots`, larger values are clamped). When the weights sum above 0
    /// they are normalised and the result is 1, else it is their sum. Needs `prepare`.
    float nearestGuideWeights(const Imath::V3f& position, const Imath::V3f& normal, int k,
                              std::int32_t* indices, float* weights, float* distancesSquared) const;

    /// Guide-set weights of the `k` nearest guides facing `normal`: the guide's "weight", in
    /// full within its "innerRadius", falling linearly in squared distance to 0 at its
    /// "outerRadius". Slots as for `nearestGuideWeights`. Normalised only when they sum
    /// above 1; returns the sum (at most 1).
    /// A guide set without those three per-guide attributes gives 0 everywhere, and says so
    /// once.
    float guideInfluences(const Imath::V3f& position, const Imath::V3f& normal, int k,
                          std::int32_t* indices, float* weights, float* distancesSquared) const;

    /// Chooses one part of a groom for the `k` weighted strands of `nearestGuideWeights` (one
    /// draw of `random` per part attribute) and keeps only that part's share of each weight.
    /// Returns 1 after normalising a positive sum, else the sum.
    float choosePart(Imath::Rand32& random, int k, const std::int32_t* indices,
                     float* weights) const;

    /// How many influence slots an element uses: at most 9, at most the strand count, and for a
    /// guide set at most "maxNumberOfGuideInfluences" when that is below 10.
    int influenceCount() const;

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    /// The identifier of the Strands object the system was built from.
    const std::string& sourceIdentifier() const { return m_sourceIdentifier; }
    int systemType() const { return m_systemType; }
    bool isGuideSet() const { return m_systemType == GuideSet; }
    float radiusOfInfluence() const { return m_radiusOfInfluence; }
    float radiusOfInfluenceSquared() const { return m_radiusOfInfluenceSquared; }
    void setRadiusOfInfluence(float radius);
    int repeatEnds() const { return m_repeatEnds; }
    bool stickToSurface() const { return m_stickToSurface; }
    int maxNumberOfGuideInfluences() const { return m_maxNumberOfGuideInfluences; }
    float partRandomness() const { return m_partRandomness; }
    bool hasExplicitGuideReference() const { return m_hasExplicitGuideReference; }
    /// The per-strand part-membership attributes ("part_*"), in name order.
    const std::vector<std::shared_ptr<HX::FloatAttribute>>& partAttributes() const {
        return m_partAttributes;
    }
    const HX::GeoTriMeshFn::Ptr& surface() const { return m_surface; }

    /// Valid after `prepare`; empty before, and after the surface changes.
    const std::vector<Imath::V3f>& rootPositions() const { return m_rootPositions; }
    const std::vector<Imath::V3f>& posedRootPositions() const { return m_posedRootPositions; }
    const HX::KDTree<float>::Ptr& rootTree() const { return m_rootTree; }
    const HX::KDTree<float>::Ptr& posedRootTree() const { return m_posedRootTree; }

private:
    void readSystemValues(const HX::GeoObject& strands);
    void buildStrands(const HX::GeoObject& strands);
    void readPerStrandAttributes(const HX::GeoObject& strands);
    void releaseTrees();
    void bindStrand(std::size_t index, const std::vector<Imath::V3f>* surfaceNormals,
                    std::vector<float>& s, std::vector<float>& t);
    std::vector<float>& perStrandValues(const std::string& name);
    /// The nearest roots to `position`: how many of `k` were found, written to the slots.
    std::size_t nearestRoots(const Imath::V3f& position, int k, std::int32_t* indices,
                             float* weights, float* distancesSquared) const;
    bool hasGuideAttributes() const;
    void reportMissingGuideAttributes() const;

    std::string m_name;
    std::string m_sourceIdentifier = "void";
    HX::GeoTriMeshFn::Ptr m_surface;
    std::vector<hxKobuStrand> m_strands;
    int m_systemType = Groom;
    float m_radiusOfInfluence = 0.0f;
    float m_radiusOfInfluenceSquared = 0.0f;
    int m_repeatEnds = 0;
    bool m_stickToSurface = false;
    int m_maxNumberOfGuideInfluences = 0;
    float m_partRandomness = 0.0f;
    bool m_hasExplicitGuideReference = false;

    std::shared_ptr<HX::AttributeContainer> m_attributes;
    std::vector<std::shared_ptr<HX::FloatAttribute>> m_partAttributes;
    std::shared_ptr<HX::FloatAttribute> m_partRandomnessAttribute;
    std::shared_ptr<HX::FloatAttribute> m_innerRadius;
    std::shared_ptr<HX::FloatAttribute> m_outerRadius;
    std::shared_ptr<HX::FloatAttribute> m_guideWeight;
    mutable std::atomic<bool> m_missingGuideAttributesReported{false};

    std::vector<Imath::V3f> m_rootPositions;
    std::vector<Imath::V3f> m_posedRootPositions;
    HX::KDTree<float>::Ptr m_rootTree;
    HX::KDTree<float>::Ptr m_posedRootTree;
};
