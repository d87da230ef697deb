#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <ImathVec.h>

#include "geo/GeoObject.h"
#include "nodes/common/ElementIds.h"
#include "nodes/common/FibreSpans.h"

namespace kobu {

/// What a node that reshapes fibres in place needs of the object being computed: where each
/// fibre's vertices lie, their positions to write, and the fibres' ids.
///
/// Read once per object on the evaluating thread; the workers then write the vertices of
/// their own fibres only.
class WritableFibres {
public:
    /// Reads the first `fibreCount` fibres of `fibres`. Returns false with `problem` set when a
    /// fibre's vertices run outside "P".
    bool read(HX::GeoObject& fibres, std::size_t fibreCount, std::string& problem);
    /// Lets go of the object.
    void clear() { *this = WritableFibres(); }

    const FibreSpans& spans() const { return m_spans; }
    /// The positions of every vertex of the object.
    Imath::V3f* points() const { return m_points; }
    /// trunc(id) of fibre `fibre`: its random-stream key and group-membership id.
    std::int32_t key(std::size_t fibre) const { return m_ids.key(fibre); }

private:
    FibreSpans m_spans;
    ElementIds m_ids;
    Imath::V3f* m_points = nullptr;
};

}  // namespace kobu
