#include "image/ImageFormatEXR.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <optional>
#include <vector>

#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfStdIO.h>
#include <ImfThreading.h>
#include <ImfVersion.h>
#include <ImfXdr.h>

#include "geo/Log.h"
#include "geo/MemoryBudget.h"
#include "image/ExrHeaderSizes.h"
#include "image/ExrReadBuffers.h"
#include "image/Image.h"

namespace HX {

namespace {

std::int64_t extent(int min, int max) {
    return std::int64_t(max) - min + 1;
}

/// The frame-buffer base the library expects: the address pixel (0, 0) of the data window
/// would have if `pixels` held the whole plane. That address usually lies outside the buffer,
/// so it is computed in unsigned integers, where wrapping is defined, and not by pointer
/// arithmetic.
Imf::Rgba* frameBufferBase(std::vector<Imf::Rgba>& pixels, const Imath::Box2i& dataWindow) {
    const std::uintptr_t firstPixelIndex =
        std::uintptr_t(dataWindow.min.x) +
        std::uintptr_t(dataWindow.min.y) *
            std::uintptr_t(extent(dataWindow.min.x, dataWindow.max.x));
    return reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(pixels.data()) -
                                        firstPixelIndex * sizeof(Imf::Rgba));
}

/// Copies the part of the data window that lies inside the image's window.
void copyDataWindow(const std::vector<Imf::Rgba>& pixels, const Imath::Box2i& dataWindow,
                    Image& image) {
    const Imath::Box2i& window = image.window();
    const std::int64_t dataWidth = extent(dataWindow.min.x, dataWindow.max.x);
    const int xBegin = std::max(window.min.x, dataWindow.min.x);
    const int xEnd = std::min(window.max.x, dataWindow.max.x);
    const int yBegin = std::max(window.min.y, dataWindow.min.y);
    const int yEnd = std::min(window.max.y, dataWindow.max.y);
    if (xBegin > xEnd) {
        return;
    }
    for (int y = yBegin; y <= yEnd; ++y) {
        const Imf::Rgba* source = pixels.data() + (std::int64_t(y) - dataWindow.min.y) * dataWidth +
                                  (std::int64_t(xBegin) - dataWindow.min.x);
        Image::Pixel* target = image.row(y) + (std::int64_t(xBegin) - window.min.x);
        for (int i = 0; i <= xEnd - xBegin; ++i) {
            target[i] = Image::Pixel(source[i].r, source[i].g, source[i].b, source[i].a);
        }
    }
}

/// False, with a message naming the file, when a header attribute of the file at `path`
/// declares more bytes than the file holds: the library would allocate them first.
bool headerSizesFit(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file.tellg();
    if (!file || size < 0) {
        return true;  // the library reports what cannot be read
    }
    file.seekg(0);
    const std::string problem = checkExrHeaderSizes(file, std::uint64_t(size));
    if (!problem.empty()) {
        logError(path + " is damaged: " + problem + ".");
    }
    return problem.empty();
}

/// The header of the first part of the OpenEXR file at `path`, once its sizes are found to fit
/// in the file; nothing where the file is not one or the library cannot read the header (it
/// reports why when it opens the file).
std::optional<Imf::Header> readHeader(const std::string& path) {
    try {
        Imf::StdIFStream stream(path.c_str());
        int magic = 0;
        int version = 0;
        Imf::Xdr::read<Imf::StreamIO>(stream, magic);
        Imf::Xdr::read<Imf::StreamIO>(stream, version);
        if (magic != Imf::MAGIC) {
            return std::nullopt;  // not an OpenEXR file: the library reads no header
        }
        Imf::Header header;
        header.readFrom(stream, version);
        return header;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// Whether the buffers the library allocates to open and read the part of `header` fit in
/// memory: it allocates them as the data window and the channels declare, before any check.
bool readBuffersFit(const std::optional<Imf::Header>& header) {
    return !header || fitsInMemory(exrReadBufferBytes(*header));
}

}  // namespace

bool ImageFormatEXR::probe(const std::string& path) const {
    if (!headerSizesFit(path)) {
        return false;
    }
    if (!readBuffersFit(readHeader(path))) {
        return true;  // an OpenEXR file, which `read` refuses before the library opens it
    }
    try {
        Imf::RgbaInputFile file(path.c_str(), Imf::globalThreadCount());
        return file.isComplete();
    } catch (const std::exception& error) {
        logError(error.what());
        return false;
    }
}

bool ImageFormatEXR::read(const std::string& path, Image& image) const {
    if (!headerSizesFit(path)) {
        return false;
    }
    if (const std::optional<Imf::Header> header = readHeader(path); !readBuffersFit(header)) {
        const Imath::Box2i& dataWindow = header->dataWindow();
        reportBeyondMemory(extent(dataWindow.min.x, dataWindow.max.x),
                           extent(dataWindow.min.y, dataWindow.max.y), path);
        return false;
    }
    try {
        Imf::RgbaInputFile file(path.c_str(), Imf::globalThreadCount());
        if (!file.isComplete()) {
            return false;
        }
        // Both windows come from the header: refuse absurd ones before allocating anything.
        if (!allocateWindow(image, file.displayWindow(), path)) {
            return false;
        }
        const Imath::Box2i& dataWindow = file.dataWindow();
        const std::int64_t dataWidth = extent(dataWindow.min.x, dataWindow.max.x);
        const std::int64_t dataHeight = extent(dataWindow.min.y, dataWindow.max.y);
        if (!checkSize(dataWidth, dataHeight, path, sizeof(Imf::Rgba))) {
            return false;
        }
        std::vector<Imf::Rgba> pixels(std::size_t(dataWidth * dataHeight));
        file.setFrameBuffer(frameBufferBase(pixels, dataWindow), 1, std::size_t(dataWidth));
        file.readPixels(dataWindow.min.y, dataWindow.max.y);
        copyDataWindow(pixels, dataWindow, image);
        return true;
    } catch (const std::exception& error) {
        logError(error.what());
        return false;
    }
}

}  // namespace HX
