#pragma once

#include <optional>
#include <string>
#include <vector>

#include <H5Cpp.h>

#include "cache/CacheLayout.h"
#include "geo/AttributeType.h"

/// Checked reads of the pieces of a cache file. Each function verifies the shape of what it
/// reads before reading it, so that no buffer is ever overrun, and throws internal::CacheError
/// with a message naming the piece ("sample_times" is missing, ...) when the file does not
/// hold what the layout asks for. HDF5 exceptions pass through unchanged.
namespace HX::internal {

/// True when `location` has a link `name` leading to a group.
bool hasGroup(const H5::Group& location, const std::string& name);

/// The Int attribute `name` (scalar, or one value), or nothing when it is absent.
std::optional<int> readOptionalInt(const H5::H5Object& location, const char* name);
/// The Int attribute `name` (scalar, or one value); a missing attribute is an error.
int readRequiredInt(const H5::H5Object& location, const char* name);

/// The text attribute `name` up to its first zero byte, or nothing when it is absent.
/// Fixed-length and variable-length strings are both accepted.
std::optional<std::string> readOptionalText(const H5::H5Object& location, const char* name);
/// The text attribute `name`; a missing attribute is an error.
std::string readRequiredText(const H5::H5Object& location, const char* name);
/// The text dataset `name` (scalar, or one value) up to its first zero byte; a missing
/// dataset is an error.
std::string readTextDataset(const H5::Group& location, const char* name);

/// The one-dimensional float dataset `name` (the sample times). Missing, of another rank or
/// holding a value that is not finite is an error.
std::vector<float> readSampleTimes(const H5::Group& location, const char* name);

/// Replaces `values` by the one-dimensional dataset `name`, a flat run of components of
/// element type T. Missing, of another rank, or holding a number of components that is not a
/// whole number of elements is an error.
template <typename T>
void readSample(const H5::Group& location, const std::string& name, std::vector<T>& values);

}  // namespace HX::internal
