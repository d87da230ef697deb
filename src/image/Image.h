#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <ImathBox.h>
#include <ImathColor.h>
#include <boost/filesystem/path.hpp>

namespace HX {

/// An RGBA float image read whole into memory from an EXR, TIFF or PNG file.
///
/// Pixel (x, y) of the window (both bounds inclusive) holds four floats R, G, B, A; row yMin is
/// the first row of the file. Only a loaded image (`loaded()`) holds meaningful pixels.
/// Reading is not synchronised: one thread reads an image, after which any number of threads
/// may use it through const access. Held by shared pointer; the image cache and the textures
/// share loaded images as `ConstPtr`.
class Image {
public:
    using Pixel = Imath::C4f;
    using Ptr = std::shared_ptr<Image>;
    using ConstPtr = std::shared_ptr<const Image>;

    /// The largest pixel count an image may have (16 GiB of pixels): files are refused above
    /// it rather than letting a header of a few bytes claim all the machine's memory.
    static constexpr std::int64_t kMaxPixelCount = std::int64_t(1) << 30;

    /// An empty image, not loaded.
    Image();
    /// Reads `path` at once; check `loaded()`.
    explicit Image(const std::string& path);

    /// Reads the file at `path` after expanding its ${NAME} references, choosing the format by
    /// the (case-sensitive) extension and confirming it with the format's probe. Reports every
    /// failure through the log; returns the loaded flag.
    bool read(const std::string& path);

    bool loaded() const { return m_loaded; }
    /// The pixel window; empty (min > max) until a format sets it.
    const Imath::Box2i& window() const { return m_window; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    /// The path read from, after ${NAME} expansion.
    const boost::filesystem::path& path() const { return m_path; }
    /// The file's last-write time (seconds since the epoch), taken after a successful read.
    std::time_t modificationTime() const { return m_modificationTime; }

    /// The `width()` pixels of row y (counted in window coordinates), or null when y is
    /// outside the window.
    const Pixel* row(int y) const;
    Pixel* row(int y);

    /// The nearest pixel at (u, v) by the texture lookup rule: the fractional parts
    /// fmod(u, 1) and fmod(v, 1) scale the window's width and height and are truncated
    /// towards zero, so v = 0 addresses the first row of the file; a position that falls
    /// outside the window (negative fractions, non-finite coordinates) or an image that is
    /// not loaded gives (0, 0, 0, 0).
    Pixel sampleNearest(float u, float v) const;

    /// Whether a width x height image stays within `kMaxPixelCount`.
    static bool isReadableSize(std::int64_t width, std::int64_t height);

    /// Sets the window and gives it zero-filled pixels (alpha included); returns false, and
    /// leaves the image empty, when the window is larger than `isReadableSize` allows.
    /// Called by the formats while they read.
    bool setWindow(const Imath::Box2i& window);

private:
    /// Index of the first pixel of row y in `m_pixels`, or -1 outside the window.
    std::ptrdiff_t rowOffset(int y) const;
    void clearPixels();

    bool m_loaded = false;
    Imath::Box2i m_window;
    int m_width = 0;
    int m_height = 0;
    boost::filesystem::path m_path;
    std::time_t m_modificationTime = 0;
    /// Row after row, `m_width` pixels each.
    std::vector<Pixel> m_pixels;
};

}  // namespace HX
