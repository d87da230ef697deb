#pragma once

#include <string>

namespace HX {

/// Standard Base64 ("A-Z", "a-z", "0-9", "+", "/") with "=" padding, the text encoding of the
/// XML documents stored in cache files. Both functions are pure and thread-safe.

/// Encodes every byte of `bytes`, padding the last group with "=".
std::string base64Encode(const std::string& bytes);

/// True when all of `text` is Base64: alphabet characters, then at most two "=" and nothing
/// after them. Text that is not is decoded only up to its first stray character.
bool isBase64(const std::string& text);

/// Decodes `text` up to its first "=" or first character outside the alphabet; the bytes
/// completed by then are the result (a trailing partial byte is dropped).
std::string base64Decode(const std::string& text);

}  // namespace HX
