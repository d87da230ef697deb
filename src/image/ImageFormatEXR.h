#pragma once

#include "image/ImageFormat.h"

namespace HX {

/// OpenEXR files read through the library's RGBA interface: the image covers the display
/// window, and pixels outside the data window stay (0, 0, 0, 0). Stateless.
class ImageFormatEXR : public ImageFormat {
public:
    std::string extensions() const override { return "exr,sxr"; }
    std::string name() const override { return "OpenEXR"; }
    /// True when the library opens the file and finds it complete; a library error is logged.
    /// A file whose header declares an attribute larger than the file, or a data window whose
    /// reading buffers exceed the memory budget, is refused first.
    bool probe(const std::string& path) const override;
    bool read(const std::string& path, Image& image) const override;
};

}  // namespace HX
