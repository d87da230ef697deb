#pragma once

#include <string>

#include "geo/GeoContainer.h"

namespace HX {

/// Fills `target` from the HDF5 cache file at `path`.
///
/// ${NAME} references in the path are replaced by environment variables first. The objects of
/// the file's "/geo" group replace the target's objects: those with an "objectId" of 0 or more
/// come first in ascending objectId order (of two with the same objectId, the later in name
/// order is kept), the others follow in name order; the target renumbers them 0, 1, 2, ...
/// The file's identifier and properties document replace the target's. When `preview` is
/// given, its objects are replaced by those of the optional "/preview" group.
///
/// Returns false after logging an error that names the file (and the object and attribute)
/// when the file is missing, not an HDF5 file, lacks a required piece or holds a value of the
/// wrong shape. The target then holds no objects and keeps its identifier and properties, and
/// the preview is left untouched. A file of a newer format version is read after a warning.
///
/// `target` is required (a null target is reported and refused). Thread-safe: HDF5 use is
/// serialised inside the cache layer; `target` and `preview` must not be used by other threads
/// meanwhile.
bool readCacheFile(const std::string& path, const GeoContainer::Ptr& target,
                   const GeoContainer::Ptr& preview = nullptr);

}  // namespace HX
