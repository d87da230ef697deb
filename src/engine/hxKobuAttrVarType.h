#pragma once

#include <cstdint>
#include <vector>

#include <ImathColor.h>
#include <ImathVec.h>

#include "engine/hxKobuAttrVar.h"

/// The attribute variable of one element type: Int and Float entries fill all three
/// components, Vector and Color entries their x, y, z or r, g, b.
template <typename T>
class hxKobuAttrVarType : public hxKobuAttrVar {
public:
    /// Binds `values`, which must outlive the variable. Nothing is read until `setIndex`: a
    /// worker binds its variables while other workers may already be writing the elements of
    /// their own ranges.
    explicit hxKobuAttrVarType(const std::vector<T>& values) : m_values(values) {}

    std::size_t length() const override { return m_values.size(); }

    void setIndex(std::size_t index) override { load(m_values[index]); }

private:
    void load(std::int32_t v) { m_value[0] = m_value[1] = m_value[2] = static_cast<double>(v); }
    void load(float v) { m_value[0] = m_value[1] = m_value[2] = static_cast<double>(v); }
    void load(const Imath::V3f& v) {
        m_value[0] = v.x;
        m_value[1] = v.y;
        m_value[2] = v.z;
    }

    const std::vector<T>& m_values;
};
