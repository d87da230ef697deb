#pragma once

#include <string>

#include <H5Cpp.h>

#include "geo/GeoObject.h"

/// The readers of single groups of a cache file, used by readCacheFile. They expect the
/// caller to hold an internal::Hdf5Session.
namespace HX {

/// Fills `object` from the object group `name` of `parent`: its type, identifier, meta data
/// and one attribute per attribute group whose element type code is 0 to 4 (groups of other
/// codes are skipped). Returns false after logging an error naming the file, the object and,
/// where it applies, the attribute, when a required piece is missing or malformed.
bool readCacheObject(const H5::Group& parent, GeoObject& object, const std::string& name);

/// Reads the attribute group `name` of `objectGroup` as an attribute of element type T
/// (std::int32_t, float, Imath::V3f, Imath::M44f or Imath::C3f) and adds it to `object` under
/// that name, replacing any attribute of that name. Returns false after logging an error
/// naming the file, the object and the attribute when the group is missing or malformed;
/// `object` is then unchanged.
template <typename T>
bool readCacheAttribute(const H5::Group& objectGroup, GeoObject& object, const std::string& name);

}  // namespace HX
