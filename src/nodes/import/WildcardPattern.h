#pragma once

#include <string>

namespace kobu::import {

/// Whether `name` matches `pattern` as a whole: '*' matches any run of characters (also an
/// empty one), '?' exactly one character, and every other character itself. Case-sensitive;
/// no escaping and no lists.
bool matchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace kobu::import
