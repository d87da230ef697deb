#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace HX::internal {

/// Reads the fields of one object header message in order, never past the message's end: the
/// checks that walk a message as the library will decode it read through this.
class MessageCursor {
public:
    MessageCursor(const unsigned char* data, std::size_t size) : m_at(data), m_end(data + size) {}

    /// The next `bytes` bytes, moving past them; null when fewer are left.
    const unsigned char* take(std::uint64_t bytes) {
        if (bytes > left()) {
            return nullptr;
        }
        const unsigned char* field = m_at;
        m_at += bytes;
        return field;
    }

    /// The next `bytes` bytes without moving past them; null when fewer are left.
    const unsigned char* peek(std::uint64_t bytes) const { return bytes > left() ? nullptr : m_at; }

    /// The length of the text at the cursor without its end byte, when that byte lies within
    /// the next `within` bytes (and inside the message); nothing otherwise.
    std::optional<std::size_t> textLength(std::uint64_t within) const {
        const std::size_t span = within < left() ? std::size_t(within) : left();
        const void* end = std::memchr(m_at, '\0', span);
        if (end == nullptr) {
            return std::nullopt;
        }
        return std::size_t(static_cast<const unsigned char*>(end) - m_at);
    }

    std::size_t left() const { return std::size_t(m_end - m_at); }

private:
    const unsigned char* m_at;
    const unsigned char* m_end;
};

}  // namespace HX::internal
