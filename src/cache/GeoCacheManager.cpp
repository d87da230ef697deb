/*
 * Supplies the process-wide manager and the load step the cache calls for a path. The capacity is
 * read from the environment once, when the first `instance` call builds the manager. A file that
 * reads is returned with its memory size and `loaded` set; a failed read returns null with
 * `loaded` false and `size` untouched.
 */
#include "cache/GeoCacheManager.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "cache/CacheReader.h"

namespace HX {

namespace {

constexpr std::uint64_t kBytesPerMiB = 1048576;

}  // namespace

GeoCacheManager::GeoCacheManager() {
    if (const char* text = std::getenv(kSizeVariable)) {
        setCapacity(capacityFromText(text));
    }
}

GeoCacheManager& GeoCacheManager::instance() {
    static GeoCacheManager manager;
    return manager;
}

std::uint64_t GeoCacheManager::capacityFromText(const std::string& text) {
    errno = 0;
    const unsigned long long mebibytes = std::strtoull(text.c_str(), nullptr, 0);
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    // A count above the largest over 1048576 would wrap when multiplied: 2^44 MiB exceeds
    // (2^64-1)/2^20, so it gives the largest capacity.
    if (errno == ERANGE || mebibytes > kLargest / kBytesPerMiB) {
        return kLargest;
    }
    return static_cast<std::uint64_t>(mebibytes) * kBytesPerMiB;
}

std::shared_ptr<const GeoContainer> GeoCacheManager::load(const std::string& path, bool& loaded,
                                                          std::uint64_t& size) {
    loaded = false;
    auto container = std::make_shared<GeoContainer>();
    if (!readCacheFile(path, container)) {
        return nullptr;
    }
    loaded = true;
    size = container->memorySize();
    return container;
}

}  // namespace HX
