#pragma once

#include <string>

namespace preview {

/// Where the preview camera looks from, around the centre of the cloud's bounds.
enum class PreviewAxis {
    /// Above, to the right and in front (+X, +Y, +Z), with +Y up.
    ThreeQuarter,
    PlusX,
    MinusX,
    /// From above, with -Z up on the picture.
    PlusY,
    /// From below, with +Z up on the picture.
    MinusY,
    PlusZ,
    MinusZ,
};

/// How a preview picture is taken: the side the camera looks from and the image size.
struct PreviewView {
    static constexpr int kSmallestSide = 16;
    static constexpr int kLargestSide = 4096;
    /// The names `parseAxis` accepts, for help texts.
    static constexpr const char* kAxisNames = "three-quarter, +x, -x, +y, -y, +z, -z";

    PreviewAxis axis = PreviewAxis::ThreeQuarter;
    int width = 960;
    int height = 540;

    /// Reads an axis name (`kAxisNames`; "x" means "+x"); false for any other text.
    static bool parseAxis(const std::string& text, PreviewAxis& axis);
    /// Reads "WIDTHxHEIGHT", each side from kSmallestSide to kLargestSide; false otherwise.
    static bool parseSize(const std::string& text, int& width, int& height);
};

}  // namespace preview
