/*
 * Turns a frame-name template into a file name, calling `frame` only when the pattern holds a
 * conversion; each refusal leaves its reason in `problem`.
 */
#include "nodes/common/FrameFileName.h"

#include <boost/format.hpp>

#include "geo/FrameNameTemplate.h"

namespace kobu {

std::optional<std::string> frameFileName(const std::string& pattern,
                                         const std::function<std::optional<float>()>& frame,
                                         std::string& problem) {
    // Cleared up front so that a failed `frame` call returns with `problem` empty.
    problem.clear();
    const auto name = HX::FrameNameTemplate::parse(pattern, problem);
    if (!name) {
        return std::nullopt;
    }
    int number = 0;
    if (name->hasConversion()) {
        const std::optional<float> value = frame();
        if (!value) {
            return std::nullopt;
        }
        const auto usable = HX::FrameNameTemplate::frameNumber(*value);
        if (!usable) {
            problem = boost::str(boost::format("Frame %1% is not a usable frame number.") % *value);
            return std::nullopt;
        }
        number = *usable;
    }
    // Fails, with `problem` set, when the name would be too long to open.
    return name->boundedName(number, problem);
}

}  // namespace kobu
