#pragma once

#include <cstdint>

#include <ImathRandom.h>

namespace HX {

/// The random stream of one element: XXH64 of the key's four little-endian bytes with the
/// sign-extended seed as hash seed, whose low 32 bits seed Imath's Rand32.
///
/// A stream depends only on (key, seed), never on which thread draws from it, which is what
/// keeps every parallel node deterministic. The key is normally an element's integer id.
Imath::Rand32 elementRandom(std::int32_t key, std::int32_t seed);

}  // namespace HX
