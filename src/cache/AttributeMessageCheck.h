#pragma once

#include <string>

#include <H5Ipublic.h>
#include <H5public.h>

namespace HX::internal {

/// Checks, from the file's own bytes, the attribute messages stored in the object header of
/// `object` before the library decodes any of them. Looking up one attribute decodes them all,
/// and the library trusts the sizes a message declares for its name, type, shape and value:
/// a damaged message sends it reading outside the header. Returns an empty text when every
/// attribute message holds what it declares (or the header is not one this check reads, which
/// the library then reports), else what is wrong.
std::string checkAttributeMessages(hid_t object);

/// Checks, from the file's own bytes, the object header at `address` in the file of
/// `location` before the library loads it: its chunks must lie inside the file (the library
/// allocates whatever size a damaged header declares) and its attribute messages must hold
/// what they declare. Returns an empty text when it is sound, else what is wrong.
std::string checkObjectHeader(hid_t location, haddr_t address);

}  // namespace HX::internal
