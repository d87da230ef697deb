#pragma once

#include <string>

#include <H5Ipublic.h>

namespace HX::internal {

/// Checks, from the file's own bytes, the attribute messages stored in the object header of
/// `object` before the library decodes any of them. Looking up one attribute decodes them all,
/// and the library trusts the sizes a message declares for its name, type, shape and value:
/// a damaged message sends it reading outside the header. Returns an empty text when every
/// attribute message holds what it declares (or the header is not one this check reads, which
/// the library then reports), else what is wrong.
std::string checkAttributeMessages(hid_t object);

}  // namespace HX::internal
