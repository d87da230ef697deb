#pragma once

#include <string>

namespace HX {

/// Replaces every "${NAME}" (NAME: one or more letters, digits or underscores) by the value of
/// the environment variable NAME. A reference to an undefined variable is left as written.
std::string expandVariables(const std::string& text);

}  // namespace HX
