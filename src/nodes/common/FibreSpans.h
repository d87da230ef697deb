#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geo/Attribute.h"
#include "geo/GeoObject.h"

namespace kobu {

/// The vertices of one fibre: `count` of them from vertex `first`.
struct FibreSpan {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

/// Walks the spans of fibres 0 to `fibreCount` − 1 in order: fibre f has `counts[f]` vertices (0
/// when `counts` is null) from vertex `roots[f]`, or, when `roots` is null, right after the
/// fibre before it. Calls `visit(f, span)` for each fibre while its span is a count of 0 or more
/// inside `vertexTotal` vertices. Returns the first fibre whose span is not, with its span in
/// `bad`, or `fibreCount` when every span fits.
///
/// The arrays are plain pointers, read once per fibre: these walks run on one thread over
/// millions of fibres, where a lookup of an attribute's current sample per fibre would cost more
/// than the walk.
template <typename Visit>
std::size_t walkFibreSpans(const std::int32_t* counts, const std::int32_t* roots,
                           std::size_t fibreCount, std::int64_t vertexTotal, FibreSpan& bad,
                           Visit&& visit) {
    std::int64_t running = 0;
    for (std::size_t f = 0; f < fibreCount; ++f) {
        const FibreSpan span{roots ? roots[f] : running, counts ? counts[f] : 0};
        if (span.count < 0 || span.first < 0 || span.first + span.count > vertexTotal) {
            bad = span;
            return f;
        }
        visit(f, span);
        running += span.count;
    }
    return fibreCount;
}

/// The message for fibre `fibre` of the object `objectName`, whose span `bad` runs outside its
/// `vertexTotal` vertices.
std::string fibreSpanProblem(const std::string& objectName, std::size_t fibre, const FibreSpan& bad,
                             std::int64_t vertexTotal);

/// The values of `attribute`'s current sample when it holds at least `count` of them, else null.
template <typename T>
const T* valuesForEach(const std::shared_ptr<HX::Attribute<T>>& attribute, std::size_t count) {
    return attribute && attribute->values().size() >= count ? attribute->values().data() : nullptr;
}

/// Where the vertices of each fibre of a fibres object lie in its per-vertex arrays: from
/// "rootID" when it holds a value for every fibre, else back to back in fibre order, with
/// "numVertices" vertices each.
///
/// Made only when every fibre's vertices lie inside "P", so that nodes can index per-vertex
/// arrays of that length without further checks. Reads are thread-safe.
class FibreSpans {
public:
    FibreSpans() = default;

    /// Reads the spans of the first `fibreCount` fibres. Returns false and sets `problem` to a
    /// message naming the first fibre whose vertices run outside "P" (or a count that is
    /// negative).
    bool read(const HX::GeoObject& fibres, std::size_t fibreCount, std::string& problem);

    /// The index of the fibre's first vertex.
    std::size_t first(std::size_t fibre) const { return m_firsts[fibre]; }
    /// The fibre's number of vertices.
    std::size_t count(std::size_t fibre) const { return m_counts[fibre]; }
    /// The number of vertices of "P" the spans were checked against.
    std::size_t vertexCount() const { return m_vertexCount; }

private:
    std::vector<std::size_t> m_firsts;
    std::vector<std::size_t> m_counts;
    std::size_t m_vertexCount = 0;
};

}  // namespace kobu
