#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "nodes/scatter/AreaTable.h"
#include "nodes/scatter/Candidate.h"

class hxKobuStrandSystem;
namespace kobu::scatter {
class Surface;
}
struct hxKobuObject;
struct hxKobuTextureData;

/// Places the roots of future fibres on meshes: for each input mesh it draws a fixed number of
/// area-weighted candidate points and keeps each with a probability given by the density,
/// optionally modulated by a groom attribute (input 1's strand system) or by a texture channel
/// (a texture record of input 0's data). Kept points may be relaxed along the surface, and
/// become one Particles object per mesh named node name + "_" + mesh name.
///
/// Every candidate draws from its own random streams, keyed by its index, so the points depend
/// on the seed, the node id and the mesh id only, never on the thread count. Raising the
/// density multiplier appends candidates and keeps the earlier ones where they were.
///
/// Geometry comes from the graph's prepared surface of the mesh's name (its rest pose). The
/// node's state is used by one evaluation at a time; only `computeRange` runs on workers.
class hxKobuScatter : public hxKobuNode {
public:
    /// The "Source Objects" menu.
    enum SourceObjects : int { First = 0, All = 1 };

    hxKobuScatter();
    ~hxKobuScatter() override;

    void declareParameters() override;

    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    /// The candidate count of the mesh being scattered.
    int elementCount(const HX::GeoObject& object) const override;
    void computeRange(int begin, int end) override;
    void endObject() override;
    void endEvaluation() override;

private:
    struct ThreadScratch;

    // ---- Per evaluation ----------------------------------------------------------------
    bool loadGroom(const std::shared_ptr<hxKobuStrandSystem>& groom,
                   const std::string& attributeName);
    bool checkTextureCoordinates();
    void clearEvaluationState();

    // ---- Per mesh -----------------------------------------------------------------------
    bool readFaceSet(const HX::GeoObject& mesh);
    bool prepareCandidates(const HX::GeoObject& mesh);
    std::int32_t meshSeed() const;
    void clearMeshState();

    // ---- Per candidate (worker threads) --------------------------------------------------
    float textureFactor(ThreadScratch& scratch, float u, float v) const;
    float groomFactor(const Imath::V3f& position, const Imath::V3f& normal) const;
    ThreadScratch& threadScratch();

    // ---- Output -------------------------------------------------------------------------
    void mergeKeptLists();
    void relax();
    HX::GeoObject::Ptr createParticles(const HX::GeoObject& mesh) const;

    hxKobuFloatParameter m_densityMultiplier;
    hxKobuFloatParameter m_density;
    hxKobuBoolParameter m_lockDensity;
    hxKobuIntParameter m_seedParameter;
    hxKobuStringParameter m_groomAttribute;
    hxKobuIntParameter m_sourceObjects;
    hxKobuStringParameter m_faceSetName;
    hxKobuIntParameter m_relaxIterations;
    hxKobuBoolParameter m_relaxObeyFaceSet;

    // Per evaluation: set by validateInputs, dropped by endEvaluation.
    std::shared_ptr<hxKobuStrandSystem> m_groom;
    std::vector<float> m_groomValues;
    /// The largest groom value, at least 1: densities are divided by it.
    float m_groomMaximum = 1.0f;
    std::shared_ptr<hxKobuTextureData> m_texture;
    /// Meshes handed to beginObject so far in this evaluation.
    int m_meshPosition = 0;

    // Per mesh: set by beginObject, cleared by endObject.
    std::shared_ptr<hxKobuObject> m_sceneObject;
    std::unique_ptr<kobu::scatter::Surface> m_surface;
    std::set<int> m_faceSet;
    bool m_faceSetActive = false;
    kobu::scatter::AreaTable m_areaTable;
    int m_candidateCount = 0;
    float m_relaxRadius = 0.0f;
    std::int32_t m_seed = 0;
    /// One slot per candidate index; the kept lists say which slots hold a kept candidate.
    std::vector<kobu::scatter::Candidate> m_candidates;
    std::vector<std::int32_t> m_kept;

    std::unique_ptr<tbb::enumerable_thread_specific<ThreadScratch>> m_scratch;
};
