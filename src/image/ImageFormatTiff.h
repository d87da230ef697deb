#pragma once

#include "image/ImageFormat.h"

namespace HX {

/// TIFF files in strips with RGB or RGBA samples of 8 bits (scaled to [0, 1]) or 32 bits
/// (IEEE floats), stored contiguously or in separate planes. Tiled files are refused; with
/// three samples alpha stays 0. Row 0 of the file is image row 0.
///
/// Stateless: the library's errors are routed to the log through handlers attached to each
/// opened file, and its warnings are dropped, without touching the library's global handlers.
class ImageFormatTiff : public ImageFormat {
public:
    std::string extensions() const override { return "tiff,tif,tiff16,tif16,ftif,ftiff"; }
    std::string name() const override { return "Tiff"; }
    /// True when the file starts with a big- or little-endian TIFF header.
    bool probe(const std::string& path) const override;
    bool read(const std::string& path, Image& image) const override;
};

}  // namespace HX
