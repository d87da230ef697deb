#pragma once

#include <string>

#include "geo/GeoContainer.h"

namespace HX {

/// Writes `container` to `path` as an HDF5 cache file of format version 2: the identifier,
/// the properties document, and every object with its type, identifier, meta data and every
/// attribute with all its samples, so that readCacheFile gives back the same objects in the
/// same order. Text is stored as fixed-length strings, the XML documents in Base64.
///
/// The file is written beside `path` under a temporary name and renamed over `path` when it
/// is complete, so a failed write never leaves a partial file at `path`. Returns false after
/// logging an error naming the file (and the object and attribute) when the file cannot be
/// written or an object name cannot be stored (empty, or holding "/").
///
/// Thread-safe: HDF5 use is serialised inside the cache layer. The container must not be
/// changed by other threads meanwhile.
bool writeCacheFile(const std::string& path, const GeoContainer& container);

}  // namespace HX
