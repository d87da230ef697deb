#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ImathVec.h>

#include "engine/hxKobuParameter.h"

/// A node's typed hold on one of its parameters: `add*Parameter` returns it and the node keeps
/// it as a member, so that every read names the parameter through the compiler instead of a
/// string. `Value` says how the parameter is read: `int` and `float` (expressions, scalar),
/// `Imath::V3f` (vector, colour and point expressions), `bool` and `std::string` (plain
/// values). The node reads the value with `hxKobuNode::value` (once per object or per
/// evaluation) or through a worker's `DataBlock::parameter` (per element).
///
/// The parameter itself stays owned by the node; the handle shares it.
template <typename Value>
class hxKobuParameterHandle {
public:
    hxKobuParameterHandle() = default;
    explicit hxKobuParameterHandle(std::shared_ptr<hxKobuParameter> parameter)
        : m_parameter(std::move(parameter)) {}

    /// The parameter, for settings made while declaring (display range, choices, hiding).
    hxKobuParameter* operator->() const { return m_parameter.get(); }
    hxKobuParameter& operator*() const { return *m_parameter; }
    explicit operator bool() const { return m_parameter != nullptr; }

    /// Sets the range a host's slider shows; returns the handle for chaining.
    hxKobuParameterHandle& withRange(float minimum, float maximum) {
        m_parameter->setDisplayRange(minimum, maximum);
        return *this;
    }
    /// Makes the parameter a menu of `labels` (its value is the chosen index).
    hxKobuParameterHandle& withChoices(std::vector<std::string> labels) {
        m_parameter->setChoices(std::move(labels));
        return *this;
    }

private:
    std::shared_ptr<hxKobuParameter> m_parameter;
};

using hxKobuIntParameter = hxKobuParameterHandle<int>;
using hxKobuFloatParameter = hxKobuParameterHandle<float>;
using hxKobuVectorParameter = hxKobuParameterHandle<Imath::V3f>;
using hxKobuBoolParameter = hxKobuParameterHandle<bool>;
using hxKobuStringParameter = hxKobuParameterHandle<std::string>;
