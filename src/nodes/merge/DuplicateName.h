#pragma once

#include <functional>
#include <string>

namespace kobu::merge {

/// `name` when `isTaken` refuses it, else the first of name + "_duplicate" + 0, 1, 2, ... that
/// is free.
std::string duplicateName(const std::string& name,
                          const std::function<bool(const std::string&)>& isTaken);

}  // namespace kobu::merge
