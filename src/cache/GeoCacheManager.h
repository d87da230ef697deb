#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cache/TLRUCache.h"
#include "geo/GeoContainer.h"

namespace HX {

/// The process-wide, size-bounded cache of cache files read from disk, keyed by path.
///
/// A fetched container is shared with every other caller of the same path and must never be
/// changed: callers copy it (`copyTo`) before using it. Sizes are the bytes of attribute value
/// data right after loading. A file that changes on disk keeps being served from memory until
/// it is evicted; a file that cannot be read is not cached and is tried again on the next
/// fetch. Thread-safe like `TLRUCache`.
class GeoCacheManager
    : public TLRUCache<std::string, std::shared_ptr<const GeoContainer>, std::uint64_t> {
public:
    /// The environment variable that sets the capacity in MiB.
    static constexpr const char* kSizeVariable = "KOBU_GEOCACHE_SIZE";

    /// A manager with the default capacity, or the one `KOBU_GEOCACHE_SIZE` sets.
    GeoCacheManager();

    /// The process-wide manager, created on first use and kept until the process ends.
    static GeoCacheManager& instance();

    /// The capacity in bytes that a `KOBU_GEOCACHE_SIZE` text asks for: an unsigned number of
    /// MiB read like `strtoul` with base 0 (decimal, "0x" hexadecimal or leading-zero octal,
    /// trailing text ignored); text that does not start with a number gives 0. Numbers too
    /// large to be counted in bytes give the largest capacity instead of wrapping around.
    static std::uint64_t capacityFromText(const std::string& text);

protected:
    /// Reads the cache file at `path` into a new container.
    std::shared_ptr<const GeoContainer> load(const std::string& path, bool& loaded,
                                             std::uint64_t& size) override;
};

}  // namespace HX
