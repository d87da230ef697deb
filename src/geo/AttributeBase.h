#pragma once

#include <cstdint>

#include "geo/AttributeType.h"
#include "geo/HashState.h"

namespace HX {

/// The untyped face of an attribute: flags, current time and the operations every element
/// type provides. Attributes are always held through shared pointers.
class AttributeBase {
public:
    /// Bits 0-1 of the flags: the face-set kind (non-zero marks an Int face-index set).
    static constexpr std::int32_t kFaceSetKindMask = 0x3;
    /// Bit 3 of the flags: the attribute is internal and left out of attribute name listings.
    static constexpr std::int32_t kInternalFlag = 0x8;

    AttributeBase() = default;
    AttributeBase(const AttributeBase&) = default;
    AttributeBase& operator=(const AttributeBase&) = delete;
    virtual ~AttributeBase() = default;

    /// Bytes of value data over all samples.
    virtual std::uint64_t memorySize() const = 0;
    /// The element type code (AttributeType).
    virtual int type() const = 0;
    /// The temporal type code (TemporalType).
    virtual int temporalType() const = 0;
    /// Feeds the sample times and then every sample's value bytes into `state`.
    virtual void hash(HashState& state) const = 0;

    std::int32_t flags() const { return m_flags; }
    void setFlags(std::int32_t flags) { m_flags = flags; }
    int faceSetKind() const { return m_flags & kFaceSetKindMask; }
    /// Replaces bits 0-1 of the flags by `kind`, keeping the other bits.
    void setFaceSetKind(int kind) {
        m_flags = (m_flags & ~kFaceSetKindMask) | (kind & kFaceSetKindMask);
    }
    bool isInternal() const { return (m_flags & kInternalFlag) != 0; }

    float currentTime() const { return m_currentTime; }
    void setCurrentTime(float time) { m_currentTime = time; }
    bool isSampled() const { return temporalType() == Sampled; }

private:
    std::int32_t m_flags = 0;
    float m_currentTime = 0.0f;
};

}  // namespace HX
