#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The frames of one run: from `first()` to `last()`, both included, every `step()` frames.
class FrameRange {
public:
    /// Frames lie within plus or minus this bound, so that every frame's time, a float, is the
    /// frame number exactly and no two frames are evaluated at the same time.
    static constexpr int kFrameBound = 1 << 24;

    /// Reads "first:last" or "first:last:step" (integers, first <= last, step >= 1). Returns
    /// nothing, and says why in `problem`, when the text is not such a range.
    static std::optional<FrameRange> parse(const std::string& text, std::string& problem);

    int first() const { return m_first; }
    /// The last frame of the range, which `step` may leave below the requested end.
    int last() const { return frame(count() - 1); }
    int step() const { return m_step; }
    /// How many frames the range holds, at least one.
    std::int64_t count() const { return (std::int64_t(m_end) - m_first) / m_step + 1; }
    /// The frame at `index`, from 0 to `count() - 1`.
    int frame(std::int64_t index) const { return static_cast<int>(m_first + index * m_step); }

private:
    FrameRange(int first, int end, int step) : m_first(first), m_end(end), m_step(step) {}

    int m_first;
    /// The end as requested.
    int m_end;
    int m_step;
};
