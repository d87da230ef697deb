/*
 * Turns the Int, Float, Vector and Color attributes of a geometry object into name-keyed
 * expression variables, and moves variables to their first element. makeVariable allocates each
 * variable with makeScratchShared over the attribute's current values.
 */
#include "engine/hxKobuVariables.h"

#include "engine/hxKobuAttrVarType.h"
#include "geo/GeoObject.h"
#include "geo/ScratchVector.h"

namespace {

template <typename T>
std::shared_ptr<hxKobuAttrVar> makeVariable(const HX::AttributeBase& attribute) {
    // The static_cast is valid only because the caller picks T from the attribute's own type code.
    return HX::makeScratchShared<hxKobuAttrVarType<T>>(
        static_cast<const HX::Attribute<T>&>(attribute).values());
}

}  // namespace

void bindAttributes(const HX::GeoObject& object, hxKobuAttrVarMap& variables) {
    for (const auto& entry : object.attributes()) {
        const HX::AttributeBase& attribute = *entry.second;
        std::shared_ptr<hxKobuAttrVar> variable;
        switch (attribute.type()) {
            case HX::Int:
                variable = makeVariable<std::int32_t>(attribute);
                break;
            case HX::Float:
                variable = makeVariable<float>(attribute);
                break;
            case HX::Vector:
                variable = makeVariable<Imath::V3f>(attribute);
                break;
            case HX::Color:
                variable = makeVariable<Imath::C3f>(attribute);
                break;
            default:
                // Matrix and unknown codes are skipped, and any earlier entry of that name is
                // kept.
                continue;
        }
        variables[entry.first] = std::move(variable);
    }
}

void loadFirstValues(const hxKobuAttrVarMap& variables) {
    for (const auto& entry : variables) {
        // Empty variables are never moved, since index 0 does not exist for them.
        if (entry.second->length() > 0) {
            entry.second->setIndex(0);
        }
    }
}
