/*
 * Derives a per-element random generator from a key and a seed. The key's four bytes are hashed in
 * little-endian order with XXH64, and the low 32 bits seed Rand32.
 */
#include "geo/ElementRandom.h"

#include <xxhash.h>

namespace HX {

Imath::Rand32 elementRandom(std::int32_t key, std::int32_t seed) {
    const auto k = static_cast<std::uint32_t>(key);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(k), static_cast<unsigned char>(k >> 8),
        static_cast<unsigned char>(k >> 16), static_cast<unsigned char>(k >> 24)};
    // The seed is sign-extended, so -1 becomes an all-ones 64-bit hash seed.
    const auto hashSeed = static_cast<XXH64_hash_t>(static_cast<std::int64_t>(seed));
    const XXH64_hash_t h = XXH64(bytes, sizeof(bytes), hashSeed);
    return Imath::Rand32(static_cast<std::uint32_t>(h));
}

}  // namespace HX
