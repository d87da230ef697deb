#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "geo/Attribute.h"
#include "geo/GeoObject.h"
#include "nodes/common/ElementIds.h"
#include "nodes/common/FibreView.h"

namespace kobu {

/// The vertices of a Fibres object as the nodes that reshape fibres see them: per fibre its
/// first vertex ("rootID", or the running sum of "numVertices" when "rootID" lacks a value per
/// fibre), its vertex count, its id, and the writable "P" and read-only "strandu" of its
/// vertices. Checked once per object in `bind`, so that the workers index without checks.
///
/// Keeps the attributes alive while bound; reads and writes of distinct fibres are
/// thread-safe.
class FibreVertices {
public:
    /// Binds the first `fibreCount` fibres of `fibres`. Returns an empty string when every
    /// fibre lies within "P" and "strandu" has a value per vertex, else what is wrong.
    std::string bind(HX::GeoObject& fibres, std::size_t fibreCount);
    /// Releases the attributes and the layout.
    void clear();

    std::size_t fibreCount() const { return m_count.size(); }
    /// The vertices of fibre `fibre`.
    FibreView view(std::size_t fibre) const {
        return FibreView{m_positions + m_first[fibre], m_strandu + m_first[fibre], m_count[fibre],
                         static_cast<int>(m_first[fibre])};
    }
    /// trunc(id): the key of the fibre's random stream and group membership.
    std::int32_t key(std::size_t fibre) const { return m_ids.key(fibre); }

private:
    std::shared_ptr<HX::VectorAttribute> m_positionAttribute;
    std::shared_ptr<HX::FloatAttribute> m_stranduAttribute;
    Imath::V3f* m_positions = nullptr;
    const float* m_strandu = nullptr;
    std::vector<std::int64_t> m_first;
    std::vector<std::uint32_t> m_count;
    ElementIds m_ids;
};

}  // namespace kobu
