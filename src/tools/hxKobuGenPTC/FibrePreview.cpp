/*
 * Builds the preview of an export from the fibre arrays held in memory. `add` records each object
 * with the radius carried into it and cuts its vertices into pieces of at most kPieceVertices.
 * `measure` reduces the renderable points of all pieces into one extent in parallel. `frame`
 * builds the drawing from that extent, and `draw` lights and paints every piece in parallel onto
 * per-thread canvases. Calls must run add, frame, draw, finish in that order, since draw and
 * finish use the drawing that frame creates.
 */
#include "FibrePreview.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "preview/PointExtent.h"

namespace {

/// Small enough to spread a million fibres over the threads, large enough that each task
/// costs far more than handing it out.
constexpr std::uint64_t kPieceVertices = 1 << 15;

}  // namespace

FibrePreview::FibrePreview(const GenPtcRequest& request)
    : m_multiplier(request.multiplier),
      m_carriedRadius(request.radius),
      m_view(request.previewView) {}

FibrePreview::~FibrePreview() = default;

void FibrePreview::add(const FibreArrays& arrays) {
    // The stored radius is the one carried in before this object, so its points without widths get
    // the value the export gives them. Pieces name their object by index, so they stay valid when
    // m_objects grows.
    m_objects.push_back({arrays, m_carriedRadius});
    for (FibreChunks chunks(m_objects.back().arrays, kPieceVertices); !chunks.done();) {
        m_pieces.push_back({m_objects.size() - 1, chunks.next()});
    }
    // Without a constant radius the running value leaves the object at its last vertex's.
    if (arrays.widths && arrays.vertices > 0) {
        m_carriedRadius = arrays.radiusAt(arrays.vertices - 1, m_multiplier, m_carriedRadius);
    }
}

preview::PointRun FibrePreview::run(const Piece& piece) const {
    const Object& object = m_objects[piece.object];
    const FibreArrays& arrays = object.arrays;
    const std::uint64_t begin = piece.chunk.begin;
    // Positions and widths start at the piece's first vertex, so index i of the run is vertex
    // begin + i. Without widths the run gets the object's carried radius instead.
    return {arrays.points->data() + begin, arrays.widths ? arrays.widths->data() + begin : nullptr,
            m_multiplier, object.carriedRadius, piece.chunk.end - begin};
}

template <typename Span>
void FibrePreview::walk(const Piece& piece, Span&& span) const {
    const FibreArrays& arrays = m_objects[piece.object].arrays;
    walkFibreChunk(arrays, piece.chunk,
                   [&](std::size_t fibre, bool, std::uint64_t begin, std::uint64_t end) {
                       // Offsets are made relative to the piece: a fibre covering vertices 40 to
                       // 50, in a piece starting at 32 and ending past 50, gives first 8 and count
                       // 10.
                       span((*arrays.normals)[fibre], begin - piece.chunk.begin, end - begin);
                   });
}

bool FibrePreview::allNormalsFinite(const Piece& piece) const {
    bool finite = true;
    walk(piece, [&finite](const Imath::V3f& normal, std::size_t, std::size_t) {
        finite = finite && isFiniteVector(normal);
    });
    return finite;
}

void FibrePreview::measureEach(const Piece& piece, preview::PointExtent& extent) const {
    const preview::PointRun points = run(piece);
    walk(piece, [&](const Imath::V3f& normal, std::size_t first, std::size_t count) {
        // A point the export leaves out is left out of the picture too.
        if (!isFiniteVector(normal)) {
            return;
        }
        for (std::size_t i = first; i < first + count; ++i) {
            if (isRenderableVertex(points.positions[i], points.radiusAt(i))) {
                extent.add(points.positions[i], points.radiusAt(i));
            }
        }
    });
}

preview::CloudStatistics FibrePreview::measure() const {
    const preview::PointExtent extent = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, m_pieces.size()), preview::PointExtent(),
        [this](const tbb::blocked_range<std::size_t>& range, preview::PointExtent partial) {
            for (std::size_t p = range.begin(); p < range.end(); ++p) {
                // Nearly every piece is usable throughout, and is measured whole.
                if (!allNormalsFinite(m_pieces[p]) || !partial.addWhole(run(m_pieces[p]))) {
                    measureEach(m_pieces[p], partial);
                }
            }
            return partial;
        },
        [](preview::PointExtent left, const preview::PointExtent& right) {
            // Partial extents from separate ranges are merged by join, in whatever order the
            // scheduler combines them.
            left.join(right);
            return left;
        });
    preview::CloudStatistics statistics;
    statistics.points = extent.points;
    extent.describe(statistics);
    return statistics;
}

void FibrePreview::frame() {
    m_drawing = std::make_unique<preview::PreviewDrawing>(m_view, measure());
}

void FibrePreview::draw() {
    if (!m_drawing->framed()) {
        return;
    }
    const preview::PointPainter& painter = m_drawing->painter();
    preview::PreviewCanvas& canvas = m_drawing->canvas();
    // Each thread reuses one lights buffer, resized per piece, instead of allocating one for every
    // piece.
    tbb::enumerable_thread_specific<std::vector<std::uint32_t>> pieceLights;
    // A grain size of 1 lets every piece be a task of its own.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_pieces.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          std::vector<std::uint32_t>& lights = pieceLights.local();
                          for (std::size_t p = range.begin(); p < range.end(); ++p) {
                              lightPiece(m_pieces[p], painter, lights);
                              painter.paint(run(m_pieces[p]), lights.data(), canvas.local());
                          }
                      });
}

void FibrePreview::lightPiece(const Piece& piece, const preview::PointPainter& painter,
                              std::vector<std::uint32_t>& lights) const {
    lights.resize(piece.chunk.end - piece.chunk.begin);
    walk(piece, [&](const Imath::V3f& normal, std::size_t first, std::size_t count) {
        // Every point of a fibre shares its normal, so its light; a point the export leaves
        // out is left out of the picture too.
        const std::uint32_t light =
            isFiniteVector(normal) ? painter.light(normal) : preview::PointPainter::kLeftOut;
        std::fill_n(lights.begin() + static_cast<std::ptrdiff_t>(first), count, light);
    });
}

preview::PreviewImage FibrePreview::finish(const std::string& caption) const {
    return m_drawing->finish(caption);
}
