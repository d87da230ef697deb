#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace HX {

/// The running 128-bit content hash: a chain of MurmurHash3 x64 128-bit steps.
///
/// Each step hashes a byte range with the current two words as the starting values (in place
/// of the seed pair) and keeps the finalised result as the new state. A zero state that takes
/// one step therefore equals the published MurmurHash3 x64 128-bit value with seed 0.
struct HashState {
    std::uint64_t h1 = 0;
    std::uint64_t h2 = 0;

    /// One hash step over `size` bytes at `data`.
    void step(const void* data, std::size_t size);

    /// One step over the bytes of a trivially copyable value.
    template <typename T>
    void stepValue(const T& value) {
        step(&value, sizeof(T));
    }

    /// The state as 32 lowercase hexadecimal digits: h1 then h2, each padded to 16 digits.
    std::string text() const;
};

}  // namespace HX
