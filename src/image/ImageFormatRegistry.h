#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "image/ImageFormat.h"

namespace HX {

/// Maps file extensions (exact, case-sensitive) to the image formats that read them.
///
/// The formats are registered from one explicit list, on the first read of the process, and
/// never change afterwards. All operations are thread-safe.
class ImageFormatRegistry {
public:
    /// Makes a fresh instance of one format.
    using Factory = ImageFormat::Ptr (*)();

    /// An empty registry. Image reads use `global()`; separate instances serve tests.
    ImageFormatRegistry();
    ImageFormatRegistry(const ImageFormatRegistry&) = delete;
    ImageFormatRegistry& operator=(const ImageFormatRegistry&) = delete;

    /// The process-wide registry used by `Image::read`.
    static ImageFormatRegistry& global();

    /// Registers OpenEXR, TIFF and PNG, in that order, with one information line each; the first
    /// format to claim an extension keeps it. Only the first call does anything.
    void registerBuiltinFormats();

    /// A fresh instance of the format registered for `extension`, or null.
    ImageFormat::Ptr create(const std::string& extension) const;

private:
    void registerFormat(Factory factory);

    mutable std::mutex m_mutex;
    bool m_registered = false;
    std::unordered_map<std::string, Factory> m_factories;
};

}  // namespace HX
