#pragma once

#include <string>

#include <H5Ipublic.h>

namespace HX::internal {

/// Checks a chunked dataset's storage before the library reads it.
///
/// A chunk may not be larger than a dimension of fixed size, as the library requires when it
/// creates a dataset but never checks when it opens one. And the library copies a whole
/// chunk's bytes out of whatever its filters return, or out of the stored bytes when there
/// are none, so a damaged chunk that is stored or decompresses shorter is read past its end:
/// every stored chunk is run through the dataset's filters here and must come out at exactly
/// the size of a chunk. Only the library's own
/// filters that keep or shrink sizes in a known way (deflate, shuffle, checksum) can be run
/// here; a dataset stored through any other filter is refused, since its chunks cannot be
/// checked.
///
/// Returns an empty text when `dataSet` is sound or not chunked, else what is wrong.
std::string checkChunkedStorage(hid_t dataSet);

}  // namespace HX::internal
