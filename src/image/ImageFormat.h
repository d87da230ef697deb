#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <ImathBox.h>

namespace HX {

class Image;

/// The bytes of one pixel of an `Image`: four floats.
constexpr std::size_t kImagePixelBytes = 4 * sizeof(float);

/// One image file format: which extensions it claims, how to confirm that a file really holds
/// it, and how to read it into an `Image`.
///
/// Formats hold no state. The registry makes a fresh instance for every probe and read and
/// discards it afterwards, so an instance is only ever used by one thread. Every failure is
/// reported through the log; no exception leaves a probe or a read.
class ImageFormat {
public:
    using Ptr = std::unique_ptr<ImageFormat>;

    virtual ~ImageFormat();

    /// The file extensions of the format, comma-separated, without dots ("exr,sxr").
    virtual std::string extensions() const = 0;
    /// The name shown in messages ("OpenEXR").
    virtual std::string name() const = 0;
    /// Whether the file at `path` really holds this format.
    virtual bool probe(const std::string& path) const = 0;
    /// Sets the window of `image` and fills its pixels from the file at `path`; returns true on
    /// success.
    virtual bool read(const std::string& path, Image& image) const = 0;

protected:
    /// Whether an image of width x height pixels of `bytesPerPixel` each may be read: no larger
    /// than an image may hold, and within the memory available. Reports a refusal for `path`.
    static bool checkSize(std::int64_t width, std::int64_t height, const std::string& path,
                          std::size_t bytesPerPixel = kImagePixelBytes);
    /// Reports that the window of width x height pixels of `path` is beyond the memory budget.
    static void reportBeyondMemory(std::int64_t width, std::int64_t height,
                                   const std::string& path);
    /// Gives `image` the window (zero-filled), or reports why it cannot hold it.
    static bool allocateWindow(Image& image, const Imath::Box2i& window, const std::string& path);
};

}  // namespace HX
