#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FibreArrays.h"
#include "FibreChunks.h"
#include "GenPtcRequest.h"
#include "PointCloudExport.h"

namespace ptc {
class PlyPointCloudWriter;
}

/// Writes Fibres objects through the built-in writer in bulk: the vertices are cut into chunks,
/// each chunk's points are formatted on any thread into a buffer of its own, and the buffers are
/// appended in chunk order. The cloud is byte for byte the one point-by-point writing gives,
/// whatever the thread count, and at most a few chunk buffers per thread are ever held.
class BulkPointExport {
public:
    BulkPointExport(ptc::PlyPointCloudWriter& writer, const GenPtcRequest& request,
                    PointCloudExportOutcome& outcome);

    /// Writes every vertex of `arrays` as a point (see exportPointCloud for the rules), adding
    /// to the outcome's counts. After a failed write nothing more is written.
    void write(const FibreArrays& arrays);

    /// The radius carried into the next object without widths.
    float carriedRadius() const { return m_radius; }

private:
    /// A chunk of vertices and what formatting it made.
    struct Chunk : FibreChunk {
        /// Where the chunk's points are formatted.
        char* buffer = nullptr;
        std::uint64_t points = 0;
        std::uint64_t unrenderable = 0;
        /// Fibres whose first vertex lies in the chunk.
        std::uint64_t fibresStarted = 0;
    };

    void format(const FibreArrays& arrays, Chunk& chunk) const;
    void append(const Chunk& chunk);

    ptc::PlyPointCloudWriter& m_writer;
    const GenPtcRequest& m_request;
    PointCloudExportOutcome& m_outcome;
    /// The running radius carried from object to object.
    float m_radius;
    /// One buffer per chunk in flight, used in turn; never cleared, as every byte handed to
    /// the writer was formatted first.
    std::vector<std::unique_ptr<char[]>> m_buffers;
};
