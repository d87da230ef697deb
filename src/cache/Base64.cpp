/*
 * Encodes bytes as standard Base64, checks whether text is Base64, and decodes it back. Encoding
 * packs each three input bytes into a 24-bit group and writes four alphabet characters, using "="
 * where the last group ran short. Decoding shifts in 6 bits per character and emits a byte each
 * time 8 or more bits are held, using a table built once on first call.
 */
#include "cache/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace HX {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

// Maps each byte to its 6-bit value, or kNotInAlphabet.
std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    table.fill(kNotInAlphabet);
    for (int value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(kAlphabet[value])] = value;
    }
    return table;
}

// The byte at `index` as an unsigned value, 0 past the end.
std::uint32_t byteAt(const std::string& bytes, std::size_t index) {
    return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0;
}

}  // namespace

std::string base64Encode(const std::string& bytes) {
    std::string text;
    // Four characters for each started group of three bytes: 4 input bytes give (4 + 2) / 3 * 4 =
    // 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t available = std::min<std::size_t>(3, bytes.size() - i);
        const std::uint32_t group =
            byteAt(bytes, i) << 16 | byteAt(bytes, i + 1) << 8 | byteAt(bytes, i + 2);
        text += kAlphabet[group >> 18 & 0x3f];
        text += kAlphabet[group >> 12 & 0x3f];
        // With one byte left, such as 0x4D, the group is 0x4D0000 and the output is "TQ==".
        text += available > 1 ? kAlphabet[group >> 6 & 0x3f] : '=';
        text += available > 2 ? kAlphabet[group & 0x3f] : '=';
    }
    return text;
}

bool isBase64(const std::string& text) {
    const std::size_t data = text.find_first_not_of(kAlphabet);
    if (data == std::string::npos) {
        return true;
    }
    const std::size_t padding = text.size() - data;
    // The first non-alphabet character starts the tail, which must be at most two characters, all
    // of them "=".
    return padding <= 2 && text.find_first_not_of('=', data) == std::string::npos;
}

std::string base64Decode(const std::string& text) {
    static const std::array<int, 256> kDecodeTable = makeDecodeTable();
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : text) {
        const int value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet) {
            break;  // "=" padding, or the end of the encoded text
        }
        // After each emitted byte fewer than 8 bits remain, so keeping the low 24 bits loses
        // nothing still needed.
        bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xffffff;
        bitCount += 6;
        // For "TQ", T adds 6 bits and Q brings 12, so 0x4D is emitted; the 4 leftover bits are
        // dropped.
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>(bits >> bitCount & 0xff);
        }
    }
    return bytes;
}

}  // namespace HX
