#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <ImathVec.h>

namespace HX {

/// A static 3-D kd-tree (leaf size 12, squared Euclidean distances, exact searches) over a
/// list of points that the caller owns.
///
/// The tree keeps a reference to the caller's list, never a copy: the list must stay alive
/// and unchanged while the tree is used. Build on one thread; once built, searches are
/// read-only and may run from any number of threads at once. Points are identified by their
/// position in the list. Only `KDTree<float>` is instantiated; hold it through `Ptr`.
template <typename T>
class KDTree {
    static_assert(std::is_same<T, float>::value, "the tree exists for float coordinates only");

public:
    using Ptr = std::shared_ptr<KDTree>;
    using Point = Imath::Vec3<T>;
    using PointList = std::vector<Point>;

    /// One point found by a radius search.
    struct RadiusResult {
        std::uint32_t index;
        T distanceSquared;
        /// Always 1; kept so that the records have the layout the nodes expect.
        T weight;
    };

    /// The maximum number of points in a leaf, the one setting of the index.
    static constexpr std::size_t kLeafSize = 12;

    KDTree();
    ~KDTree();
    KDTree(const KDTree&) = delete;
    KDTree& operator=(const KDTree&) = delete;

    /// Drops any previous index, refers to `points` from now on and indexes them. An empty list
    /// leaves the tree without an index. Returns whether an index was built. Not thread-safe.
    bool build(const PointList& points);
    /// The tree keeps a reference to its points, so a temporary list cannot be indexed.
    bool build(PointList&&) = delete;

    /// The number of indexed points (0 before the first build or after building on nothing).
    std::size_t size() const;

    /// Writes the `k` points nearest to `query`, nearest first, into `indices` and their squared
    /// distances into `distancesSquared`; both must have room for `k` entries. Returns how many
    /// were found: fewer than `k` only when the tree holds fewer points, and 0 without searching
    /// on a tree without an index or when `k` is 0.
    std::size_t nearest(const Point& query, std::size_t k, std::uint32_t* indices,
                        T* distancesSquared) const;

    /// Appends one record per point whose squared distance to `query` is strictly below
    /// `radius`², in the tree's traversal order (not sorted). Returns the number appended; 0
    /// without searching on a tree without an index.
    std::size_t withinRadius(const Point& query, T radius,
                             std::vector<RadiusResult>& results) const;

private:
    struct Index;

    std::unique_ptr<Index> m_index;
};

extern template class KDTree<float>;

}  // namespace HX
