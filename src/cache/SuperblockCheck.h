#pragma once

#include <string>

namespace HX::internal {

/// Checks, from the bytes of the file at `path`, what the library reads with the superblock
/// when it opens the file: the driver information block of a version 0 or 1 superblock, which
/// it allocates at the size the block declares (a damaged file asked for 4 GB). Returns an
/// empty text when that is sound or not there (or the file is not one this check reads, which
/// the library then reports), else what is wrong.
std::string checkSuperblock(const std::string& path);

}  // namespace HX::internal
