#include "FibrePreview.h"

#include <tbb/blocked_range.h>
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
    m_objects.push_back({arrays, m_carriedRadius});
    for (FibreChunks chunks(m_objects.back().arrays, kPieceVertices); !chunks.done();) {
        m_pieces.push_back({m_objects.size() - 1, chunks.next()});
    }
    // Without a constant radius the running value leaves the object at its last vertex's.
    if (arrays.widths && arrays.vertices > 0) {
        m_carriedRadius = arrays.radiusAt(arrays.vertices - 1, m_multiplier, m_carriedRadius);
    }
}

template <typename Span>
void FibrePreview::walk(const Piece& piece, Span&& span) const {
    const Object& object = m_objects[piece.object];
    const FibreArrays& arrays = object.arrays;
    walkFibreChunk(arrays, piece.chunk,
                   [&](std::size_t fibre, bool, std::uint64_t begin, std::uint64_t end) {
                       const Imath::V3f& normal = (*arrays.normals)[fibre];
                       // A point the export leaves out is left out of the picture too.
                       if (!isFiniteVector(normal)) {
                           return;
                       }
                       span(normal, preview::PointPainter::FibrePoints{
                                        arrays.points->data() + begin,
                                        arrays.widths ? arrays.widths->data() + begin : nullptr,
                                        m_multiplier, object.carriedRadius, end - begin});
                   });
}

preview::CloudStatistics FibrePreview::measure() const {
    const preview::PointExtent extent = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, m_pieces.size()), preview::PointExtent(),
        [this](const tbb::blocked_range<std::size_t>& range, preview::PointExtent partial) {
            for (std::size_t p = range.begin(); p < range.end(); ++p) {
                walk(m_pieces[p], [&partial](const Imath::V3f&,
                                             const preview::PointPainter::FibrePoints& points) {
                    for (std::size_t i = 0; i < points.count; ++i) {
                        const float radius =
                            points.widths ? points.radiusScale * points.widths[i] : points.radius;
                        if (isRenderableVertex(points.positions[i], radius)) {
                            partial.add(points.positions[i], radius);
                        }
                    }
                });
            }
            return partial;
        },
        [](preview::PointExtent left, const preview::PointExtent& right) {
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
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_pieces.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          preview::KeyBuffer& keys = canvas.local();
                          for (std::size_t p = range.begin(); p < range.end(); ++p) {
                              walk(m_pieces[p],
                                   [&](const Imath::V3f& normal,
                                       const preview::PointPainter::FibrePoints& points) {
                                       // Every point of a fibre shares its normal, so its light.
                                       painter.paintFibre(points, painter.facing(normal), keys);
                                   });
                          }
                      });
}

preview::PreviewImage FibrePreview::finish(const std::string& caption) const {
    return m_drawing->finish(caption);
}
