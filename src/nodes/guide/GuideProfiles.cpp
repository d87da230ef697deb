#include "nodes/guide/GuideProfiles.h"

#include "strands/hxKobuStrandSystem.h"

namespace kobu::guide {

const std::vector<std::string>& GuideProfiles::attributeNames() {
    static const std::vector<std::string> names = {"baseAttraction", "tipAttraction",
                                                   "attractionBias", "twist", "randomAttraction"};
    return names;
}

GuideProfiles::GuideProfiles(const hxKobuStrandSystem& guides) {
    const std::vector<float>** targets[] = {&m_base, &m_tip, &m_bias, &m_twist, &m_random};
    m_complete = true;
    for (std::size_t k = 0; k < attributeNames().size(); ++k) {
        // The strand system keeps only float attributes with exactly one value per guide, so a
        // found attribute can be indexed by any guide number.
        auto attribute = guides.attribute(attributeNames()[k]);
        if (!attribute) {
            m_complete = false;
            continue;
        }
        *targets[k] = &attribute->values();
        m_attributes.push_back(std::move(attribute));
    }
}

}  // namespace kobu::guide
