#pragma once

#include <string>

#include <H5Ipublic.h>
#include <H5public.h>

namespace HX::internal {

/// Checks, from the file's own bytes, the object header of the open object `object` before
/// the library decodes more of it: looking up one attribute decodes every attribute message,
/// and looking up a member of a group reads the group's symbol table, both trusting the sizes
/// they declare. Returns an empty text when the header is sound (or is not one this check
/// reads, which the library then reports), else what is wrong.
std::string checkOwnObjectHeader(hid_t object);

/// Checks, from the file's own bytes, the object header at `address` in the file of
/// `location` before the library loads it: its chunks must lie inside the file (the library
/// allocates whatever size a damaged header declares), its attribute messages must hold what
/// they declare, its datatype and filter pipeline messages must end where they say (the library
/// decodes their names and fields without looking), and a symbol table's local heap must lie
/// inside the file. Returns an empty text when it is sound, else what is wrong.
std::string checkObjectHeader(hid_t location, haddr_t address);

}  // namespace HX::internal
