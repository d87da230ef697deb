#pragma once

#include <algorithm>
#include <cstdint>

#include "FibreArrays.h"

/// A run of consecutive vertices of one Fibres object, possibly starting or ending inside a
/// fibre: the unit the exporter formats, and the preview draws, on any thread.
struct FibreChunk {
    /// The fibre holding `begin`, and its first vertex.
    std::size_t fibre = 0;
    std::uint64_t fibreStart = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

/// Cuts the vertices of `arrays` into chunks of at most `vertices` vertices, in order.
class FibreChunks {
public:
    FibreChunks(const FibreArrays& arrays, std::uint64_t vertices)
        : m_arrays(arrays), m_vertices(vertices) {}

    bool done() const { return m_next.begin == m_arrays.vertices; }

    /// The next chunk; only while not done.
    FibreChunk next() {
        FibreChunk chunk = m_next;
        chunk.end = std::min(m_next.begin + m_vertices, m_arrays.vertices);
        m_next.begin = chunk.end;
        const std::size_t fibres = m_arrays.counts->size();
        while (m_next.fibre < fibres &&
               m_next.fibreStart + fibreLength(m_next.fibre) <= m_next.begin) {
            m_next.fibreStart += fibreLength(m_next.fibre);
            ++m_next.fibre;
        }
        return chunk;
    }

private:
    std::uint64_t fibreLength(std::size_t fibre) const {
        return static_cast<std::uint64_t>((*m_arrays.counts)[fibre]);
    }

    const FibreArrays& m_arrays;
    std::uint64_t m_vertices;
    FibreChunk m_next;
};

/// Walks the vertices of `chunk` fibre by fibre: `span(fibre, startsHere, begin, end)` for each
/// fibre the chunk holds, with the run [begin, end) of its vertices in the chunk; `startsHere`
/// when its first vertex is in the chunk and it has any.
template <typename Span>
void walkFibreChunk(const FibreArrays& arrays, const FibreChunk& chunk, Span&& span) {
    std::size_t fibre = chunk.fibre;
    std::uint64_t fibreStart = chunk.fibreStart;
    std::uint64_t index = chunk.begin;
    while (index < chunk.end) {
        const std::uint64_t fibreEnd =
            fibreStart + static_cast<std::uint64_t>((*arrays.counts)[fibre]);
        const std::uint64_t stop = std::min(fibreEnd, chunk.end);
        span(fibre, index == fibreStart && fibreEnd > fibreStart, index, stop);
        index = stop;
        if (index == fibreEnd) {
            ++fibre;
            fibreStart = fibreEnd;
        }
    }
}
