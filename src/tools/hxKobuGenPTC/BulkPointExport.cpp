/*
 * Writes fibre vertices as points through a PlyPointCloudWriter with a three-stage TBB pipeline. A
 * serial stage cuts the fibre arrays into chunks and gives each one a preallocated buffer, a
 * parallel stage encodes points into that buffer, and a serial in-order stage writes the buffer
 * and adds its counts to the shared outcome. The buffer count is also the pipeline's token limit,
 * which keeps reused buffers from overlapping, and a write failure stops new chunks from being
 * cut. m_radius carries the running radius from one call to the next.
 */
#include "BulkPointExport.h"

#include <algorithm>
#include <atomic>

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include "geo/Log.h"
#include "ptc/PlyPointCloudWriter.h"

namespace {

/// About 1 MiB of points: large enough for one write call to be cheap, small enough that the
/// chunks in flight stay a few MiB.
constexpr std::uint64_t kChunkVertices = 1 << 15;
/// Chunks in flight per thread: one being formatted while another waits to be written.
constexpr int kChunksPerThread = 2;

}  // namespace

BulkPointExport::BulkPointExport(ptc::PlyPointCloudWriter& writer, const GenPtcRequest& request,
                                 PointCloudExportOutcome& outcome)
    : m_writer(writer), m_request(request), m_outcome(outcome), m_radius(request.radius) {
    // Example: 8 threads give 16 buffers of kChunkVertices * pointBytes bytes each. The max
    // guarantees at least 2.
    const int buffers = kChunksPerThread * std::max(1, tbb::this_task_arena::max_concurrency());
    for (int i = 0; i < buffers; ++i) {
        m_buffers.emplace_back(new char[kChunkVertices * writer.pointBytes()]);
    }
}

void BulkPointExport::write(const FibreArrays& arrays) {
    FibreChunks chunks(arrays, kChunkVertices);
    std::size_t chunkIndex = 0;
    // An earlier failed call makes this one cut no chunks at all.
    std::atomic<bool> failed{m_outcome.pointsFailed > 0};
    const auto cut = [&](tbb::flow_control& control) {
        // failed is set by the last stage, so chunks already cut still get formatted and reach
        // append.
        if (chunks.done() || failed.load()) {
            control.stop();
            return Chunk();
        }
        Chunk chunk;
        static_cast<FibreChunk&>(chunk) = chunks.next();
        // Chunks finish in order and at most one per buffer is live, so this buffer is free.
        chunk.buffer = m_buffers[chunkIndex++ % m_buffers.size()].get();
        return chunk;
    };
    tbb::parallel_pipeline(
        m_buffers.size(), tbb::make_filter<void, Chunk>(tbb::filter_mode::serial_in_order, cut) &
                              tbb::make_filter<Chunk, Chunk>(tbb::filter_mode::parallel,
                                                             [&](Chunk chunk) {
                                                                 format(arrays, chunk);
                                                                 return chunk;
                                                             }) &
                              tbb::make_filter<Chunk, void>(tbb::filter_mode::serial_in_order,
                                                            [&](const Chunk& chunk) {
                                                                append(chunk);
                                                                failed = m_outcome.pointsFailed > 0;
                                                            }));
    // Without a constant radius the running value leaves the object at its last vertex's.
    if (arrays.widths && arrays.vertices > 0 && m_outcome.pointsFailed == 0) {
        m_radius = m_request.multiplier * (*arrays.widths)[arrays.vertices - 1];
    }
}

void BulkPointExport::format(const FibreArrays& arrays, Chunk& chunk) const {
    char* out = chunk.buffer;
    walkFibreChunk(arrays, chunk,
                   [&](std::size_t fibre, bool startsHere, std::uint64_t begin, std::uint64_t end) {
                       // A fibre may span chunks, but it is counted only by the chunk in which it
                       // starts.
                       chunk.fibresStarted += startsHere ? 1 : 0;
                       // A fibre's vertices all share its one root normal.
                       const Imath::V3f& normal = (*arrays.normals)[fibre];
                       for (std::uint64_t vertex = begin; vertex < end; ++vertex) {
                           const Imath::V3f& position = (*arrays.points)[vertex];
                           const float radius =
                               arrays.radiusAt(vertex, m_request.multiplier, m_radius);
                           // Skipped points are counted but not encoded, so chunk.points can be
                           // smaller than the chunk's vertex range. The byte count in append uses
                           // chunk.points.
                           if (!isRenderablePoint(position, normal, radius)) {
                               ++chunk.unrenderable;
                               continue;
                           }
                           out = m_writer.encodePoint(out, &position.x, &normal.x, radius,
                                                      m_request.writeArea ? &radius : nullptr);
                           ++chunk.points;
                       }
                   });
}

void BulkPointExport::append(const Chunk& chunk) {
    // Fibre and unrenderable counts are added even when the write then fails.
    m_outcome.fibresWritten += chunk.fibresStarted;
    m_outcome.pointsUnrenderable += chunk.unrenderable;
    if (m_writer.writeEncoded(chunk.buffer, chunk.points * m_writer.pointBytes(), chunk.points)) {
        m_outcome.pointsWritten += chunk.points;
        return;
    }
    // The max of 1 makes a failed chunk with no points still register a failure, which stops the
    // cut stage.
    m_outcome.pointsFailed += std::max<std::uint64_t>(chunk.points, 1);
    HX::logError("Error writing point to " + m_request.outputPath + ": " + m_writer.error());
}
