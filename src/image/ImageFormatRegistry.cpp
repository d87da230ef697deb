/*
 * Maps extensions to factory functions. The built-in list is registered once, under the mutex,
 * with each comma-separated extension of a format becoming its own key. create looks an extension
 * up under the same mutex and returns a new instance, or null.
 */
#include "image/ImageFormatRegistry.h"

#include <sstream>

#include <boost/format.hpp>

#include "geo/Log.h"
#include "image/ImageFormatEXR.h"
#include "image/ImageFormatPNG.h"
#include "image/ImageFormatTiff.h"

namespace HX {

namespace {

template <class Format>
ImageFormat::Ptr makeFormat() {
    return std::make_unique<Format>();
}

/// Every format this system reads, in registration order.
constexpr ImageFormatRegistry::Factory kBuiltinFormats[] = {
    &makeFormat<ImageFormatEXR>,
    &makeFormat<ImageFormatTiff>,
    &makeFormat<ImageFormatPNG>,
};

}  // namespace

ImageFormatRegistry::ImageFormatRegistry() = default;

ImageFormatRegistry& ImageFormatRegistry::global() {
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static ImageFormatRegistry registry;
    return registry;
}

void ImageFormatRegistry::registerBuiltinFormats() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_registered) {
        return;
    }
    // emplace keeps an existing key, so the order of the list decides which format owns a shared
    // extension.
    for (const Factory factory : kBuiltinFormats) {
        registerFormat(factory);
    }
    m_registered = true;
}

ImageFormat::Ptr ImageFormatRegistry::create(const std::string& extension) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_factories.find(extension);
    // An unknown extension yields null; every hit builds a new instance.
    return found == m_factories.end() ? nullptr : found->second();
}

void ImageFormatRegistry::registerFormat(Factory factory) {
    // This runs with m_mutex already held by the caller. The instance exists only to read its
    // extensions and name; for example, "exr,sxr" adds the keys "exr" and "sxr".
    const ImageFormat::Ptr format = factory();
    std::istringstream extensions(format->extensions());
    for (std::string extension; std::getline(extensions, extension, ',');) {
        m_factories.emplace(extension, factory);
    }
    logInfo((boost::format("Registered file format %1% ...") % format->name()).str());
}

}  // namespace HX
