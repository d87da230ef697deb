#pragma once

#include "image/ImageFormat.h"

namespace HX {

/// PNG files of any colour type, decoded to 8-bit RGBA and scaled to [0, 1]. The probe decodes
/// the whole file, so a read decodes it twice. Stateless.
class ImageFormatPNG : public ImageFormat {
public:
    std::string extensions() const override { return "png"; }
    std::string name() const override { return "PNG"; }
    /// True when the file decodes; the decoder's error is logged otherwise.
    bool probe(const std::string& path) const override;
    bool read(const std::string& path, Image& image) const override;
};

}  // namespace HX
