/*
 * Chains MurmurHash3 x64 128-bit steps on the two state words. Each step mixes the whole 16-byte
 * blocks into h1 and h2, folds the 1 to 15 trailing bytes in as partial words, then mixes in the
 * byte count and finalises both words, which become the next starting state. `text` prints the
 * state as hexadecimal.
 */
#include "geo/HashState.h"

#include <cstdio>
#include <cstring>

namespace HX {

namespace {

constexpr std::uint64_t kC1 = 0x87c37b91114253d5ULL;
constexpr std::uint64_t kC2 = 0x4cf5ad432745937fULL;

// `r` must lie in 1 to 63, since a shift by 64 is undefined; the callers pass only 27, 31 and 33.
inline std::uint64_t rotl64(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

inline std::uint64_t fmix64(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

inline std::uint64_t mixK1(std::uint64_t k1) {
    return rotl64(k1 * kC1, 31) * kC2;
}
inline std::uint64_t mixK2(std::uint64_t k2) {
    return rotl64(k2 * kC2, 33) * kC1;
}

// Blocks are read as little-endian words, which is also how the reference reads them on the
// little-endian machines this system runs on.
inline std::uint64_t loadWord(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// Byte i lands in bits 8i to 8i+7, so the bytes {0x01, 0x02} give 0x0201, the same order
// `loadWord` gives a full block.
inline std::uint64_t tailWord(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = count; i-- > 0;) {
        word = (word << 8) | bytes[i];
    }
    return word;
}

}  // namespace

void HashState::step(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t blockCount = size / 16;

    for (std::size_t i = 0; i < blockCount; ++i) {
        const unsigned char* block = bytes + i * 16;
        h1 ^= mixK1(loadWord(block));
        h1 = rotl64(h1, 27) + h2;
        h1 = h1 * 5 + 0x52dce729;
        h2 ^= mixK2(loadWord(block + 8));
        h2 = rotl64(h2, 31) + h1;
        h2 = h2 * 5 + 0x38495ab5;
    }

    const unsigned char* tail = bytes + blockCount * 16;
    const std::size_t tailSize = size & 15;
    // With 11 tail bytes, h2 takes bytes 8 to 10 and h1 takes bytes 0 to 7; with 5, only h1 takes
    // them.
    if (tailSize > 8) {
        h2 ^= mixK2(tailWord(tail + 8, tailSize - 8));
    }
    if (tailSize > 0) {
        h1 ^= mixK1(tailWord(tail, tailSize < 8 ? tailSize : 8));
    }

    // Mixing in the length separates inputs that differ only in trailing zero bytes. A zero state
    // stepping over zero bytes stays zero, because fmix64(0) is 0.
    h1 ^= size;
    h2 ^= size;
    h1 += h2;
    h2 += h1;
    h1 = fmix64(h1);
    h2 = fmix64(h2);
    h1 += h2;
    h2 += h1;
}

std::string HashState::text() const {
    // Two 16-digit halves plus the terminating null fit the 33 bytes exactly.
    char digits[33];
    std::snprintf(digits, sizeof(digits), "%016llx%016llx", static_cast<unsigned long long>(h1),
                  static_cast<unsigned long long>(h2));
    return digits;
}

}  // namespace HX
