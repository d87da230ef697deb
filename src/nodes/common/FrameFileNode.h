#pragma once

#include <string>

#include "engine/hxKobuNode.h"

namespace kobu {

/// A node that opens a file named by a frame-name template such as "shot.%04d.fur".
class FrameFileNode : public hxKobuNode {
protected:
    /// The file name `pattern` gives at the frame `frame` evaluates to, or empty after a node
    /// error says why there is none: the pattern holds a conversion other than one integer
    /// conversion, the frame is not a usable frame number, or the name would be too long to
    /// open. The frame is evaluated only when the pattern holds a conversion, so a fixed name
    /// still works in a graph without frame variables. The name never goes through printf.
    std::string frameFileName(const std::string& pattern, const hxKobuFloatParameter& frame);
};

}  // namespace kobu
