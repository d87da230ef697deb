/*
 * Builds a frame file name by parsing the template, evaluating the frame only for a pattern with a
 * conversion, checking the frame number and bounding the name's length; each failure becomes a
 * node error and an empty name.
 */
#include "nodes/common/FrameFileNode.h"

#include <boost/format.hpp>

#include "geo/FrameNameTemplate.h"

namespace kobu {

std::string FrameFileNode::frameFileName(const std::string& pattern,
                                         const hxKobuFloatParameter& frame) {
    std::string problem;
    const auto name = HX::FrameNameTemplate::parse(pattern, problem);
    if (!name) {
        reportError(problem);
        return "";
    }
    int number = 0;
    if (name->hasConversion()) {
        const float frameValue = value(frame);
        // A failing frame expression has already reported its own error, so the node only stops
        // here.
        if (hasError()) {
            return "";
        }
        const auto usable = HX::FrameNameTemplate::frameNumber(frameValue);
        if (!usable) {
            reportError(
                boost::str(boost::format("Frame %1% is not a usable frame number.") % frameValue));
            return "";
        }
        number = *usable;
    }
    const auto fileName = name->boundedName(number, problem);
    if (!fileName) {
        reportError(problem);
        return "";
    }
    return *fileName;
}

}  // namespace kobu
