#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geo/Attribute.h"

class hxKobuStrandSystem;

namespace kobu::guide {

/// How each guide of a guide set pulls the fibres that follow it: its attraction at the root
/// and at the tip, the bias between them, its twist and the random share of its attraction,
/// one float per guide.
///
/// Holds the guide set's attributes alive; reads are thread-safe.
class GuideProfiles {
public:
    /// The per-guide attributes every guide set must carry to be followed.
    static const std::vector<std::string>& attributeNames();

    /// Reads the profiles of `guides`; `isComplete()` tells whether all of them were there.
    explicit GuideProfiles(const hxKobuStrandSystem& guides);

    /// True when the guide set carried every attribute of `attributeNames()`.
    bool isComplete() const { return m_complete; }

    float baseAttraction(std::size_t guide) const { return (*m_base)[guide]; }
    float tipAttraction(std::size_t guide) const { return (*m_tip)[guide]; }
    float attractionBias(std::size_t guide) const { return (*m_bias)[guide]; }
    float twist(std::size_t guide) const { return (*m_twist)[guide]; }
    float randomAttraction(std::size_t guide) const { return (*m_random)[guide]; }

private:
    std::vector<std::shared_ptr<HX::FloatAttribute>> m_attributes;
    const std::vector<float>* m_base = nullptr;
    const std::vector<float>* m_tip = nullptr;
    const std::vector<float>* m_bias = nullptr;
    const std::vector<float>* m_twist = nullptr;
    const std::vector<float>* m_random = nullptr;
    bool m_complete = false;
};

}  // namespace kobu::guide
