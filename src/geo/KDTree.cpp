#include "geo/KDTree.h"

#include <utility>

#include <nanoflann.hpp>

namespace HX {

namespace {

/// Presents the caller's point list to nanoflann without copying it.
struct PointListAdaptor {
    const std::vector<Imath::V3f>* points;

    std::size_t kdtree_get_point_count() const { return points->size(); }
    float kdtree_get_pt(std::size_t index, std::size_t dimension) const {
        return (*points)[index][static_cast<int>(dimension)];
    }
    /// Returning false lets nanoflann compute the bounding box itself.
    template <class BoundingBox>
    bool kdtree_get_bbox(BoundingBox&) const {
        return false;
    }
};

using NanoflannTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, PointListAdaptor>,
                                        PointListAdaptor, 3, std::uint32_t>;

}  // namespace

template <typename T>
struct KDTree<T>::Index {
    explicit Index(const PointList& points)
        : adaptor{&points},
          tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(kLeafSize)) {}

    // The tree holds a reference to the adaptor, so the adaptor is declared (built) first and
    // the index never moves once created.
    PointListAdaptor adaptor;
    NanoflannTree tree;
};

template <typename T>
KDTree<T>::KDTree() = default;

template <typename T>
KDTree<T>::~KDTree() = default;

template <typename T>
bool KDTree<T>::build(const PointList& points) {
    m_index.reset();
    if (points.empty()) {
        return false;
    }
    // The nanoflann constructor builds the index straight away.
    m_index = std::make_unique<Index>(points);
    return true;
}

template <typename T>
std::size_t KDTree<T>::size() const {
    return m_index ? m_index->adaptor.points->size() : 0;
}

template <typename T>
std::size_t KDTree<T>::nearest(const Point& query, std::size_t k, std::uint32_t* indices,
                               T* distancesSquared) const {
    // nanoflann reads the k-th distance slot before searching, so k = 0 must not reach it.
    if (!m_index || k == 0) {
        return 0;
    }
    return m_index->tree.knnSearch(&query.x, k, indices, distancesSquared);
}

template <typename T>
std::size_t KDTree<T>::withinRadius(const Point& query, T radius,
                                    std::vector<RadiusResult>& results) const {
    if (!m_index) {
        return 0;
    }
    std::vector<std::pair<std::uint32_t, T>> found;
    const nanoflann::SearchParams unsorted(32, 0.0f, false);
    m_index->tree.radiusSearch(&query.x, radius * radius, found, unsorted);
    results.reserve(results.size() + found.size());
    for (const auto& entry : found) {
        results.push_back(RadiusResult{entry.first, entry.second, T(1)});
    }
    return found.size();
}

template class KDTree<float>;

}  // namespace HX
