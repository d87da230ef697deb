#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <tbb/blocked_range.h>

#include "geo/GeoObject.h"
#include "nodes/common/ElementIds.h"
#include "nodes/grow/GeneratedFibre.h"

namespace kobu::grow {

/// Writes the fibres grown from one particles object. Construction creates the standard fibre
/// attributes and the inherited ones on the fibres object (on the evaluating thread); the call
/// operator then fills the vertices and per-fibre values of a range of fibres.
///
/// Every iteration writes only the vertex and fibre slots of its own fibres, so ranges may run
/// on any threads in any order with the same result. The particles and fibres objects and the
/// records must outlive the assignment and stay unchanged while it runs.
///
/// The particles are consumed: when every point grew one fibre, the static per-point values
/// the fibres take unchanged are moved to the fibres instead of copied, so that the two never
/// take memory side by side; the particles are left without them.
class ThreadedAssignment {
public:
    /// `records` are the grown fibres in point order with their first vertices set;
    /// `vertexTotal` is the sum of their vertex counts. `inherit` names point attributes to
    /// copy to the fibres: a Float or Vector attribute with one value per point gives one value
    /// per fibre, one with a single value stays single-valued, anything else (and the names
    /// this node writes itself) is ignored.
    ThreadedAssignment(HX::GeoObject& particles, HX::GeoObject& fibres,
                       const std::vector<GeneratedFibre>& records, std::uint64_t vertexTotal,
                       std::int64_t repeatEnds, const std::vector<std::string>& inherit);

    void operator()(const tbb::blocked_range<std::size_t>& range) const;

private:
    /// Copies `width` values per fibre from the source point's values (`sourceStride` values
    /// apart; a stride of 0 repeats one default for every fibre).
    template <typename T>
    struct PerFibreCopy {
        const T* source = nullptr;
        std::size_t sourceStride = 0;
        T* target = nullptr;
        std::size_t width = 1;
    };

    void createStandardAttributes(HX::GeoObject& particles, HX::GeoObject& fibres);
    void createInheritedAttributes(const HX::GeoObject& particles, HX::GeoObject& fibres,
                                   const std::vector<std::string>& names);
    /// Creates `name` on the fibres with `width` values per fibre and copies (or moves) the
    /// particles' values of the same name when they have `width` per point; else `width`
    /// values from `fallback` fill every fibre (floats without a fallback stay 0).
    template <typename T>
    void addCopiedAttribute(HX::GeoObject& particles, HX::GeoObject& fibres,
                            const std::string& name, int temporalType, bool internal,
                            std::size_t width, const T* fallback);
    /// Moves the particles' static values of `name` to the fibres when they are exactly the
    /// fibres' values; returns whether it did.
    template <typename T>
    bool moveFromPoints(HX::Attribute<T>* source, HX::GeoObject& fibres, const std::string& name,
                        bool internal, std::size_t width);
    /// Adds the fibre attribute inherited from `source` (see the constructor).
    template <typename T>
    void inheritAttribute(const HX::Attribute<T>& source, HX::GeoObject& fibres,
                          const std::string& name, std::vector<PerFibreCopy<T>>& copies);
    void assignVertices(const GeneratedFibre& fibre) const;
    void assignFibreValues(const GeneratedFibre& fibre, std::size_t index) const;

    const std::vector<GeneratedFibre>& m_records;
    std::int64_t m_repeatEnds = 0;
    std::size_t m_pointCount = 0;
    std::size_t m_fibreCount = 0;
    /// Every point grew one fibre: fibre i is point i.
    bool m_oneFibrePerPoint = false;
    const std::vector<Imath::V3f>& m_roots;
    ElementIds m_sourceIds;

    Imath::V3f* m_positions = nullptr;
    float* m_strandu = nullptr;
    std::int32_t* m_vertexCounts = nullptr;
    std::int32_t* m_rootIds = nullptr;
    float* m_lengths = nullptr;
    float* m_ids = nullptr;
    std::vector<PerFibreCopy<float>> m_floatCopies;
    std::vector<PerFibreCopy<Imath::V3f>> m_vectorCopies;
};

}  // namespace kobu::grow
