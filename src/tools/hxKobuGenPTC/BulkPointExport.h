#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FibreArrays.h"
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

private:
    /// A run of consecutive vertices, possibly starting or ending inside a fibre.
    struct Chunk {
        std::size_t fibre = 0;
        /// The first vertex of `fibre`.
        std::uint64_t fibreStart = 0;
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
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
