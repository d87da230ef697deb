#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FibreArrays.h"
#include "FibreChunks.h"
#include "GenPtcRequest.h"
#include "preview/CloudStatistics.h"
#include "preview/PreviewDrawing.h"
#include "preview/PointExtent.h"
#include "preview/PointPainter.h"
#include "preview/PreviewImage.h"

/// The preview of an export, drawn from the fibres in memory rather than from the written
/// cloud: the same points, with the same positions, normals and radii, without reading the
/// cloud back, and painted while the cloud is being written. The objects it is given must
/// outlive it.
class FibrePreview {
public:
    explicit FibrePreview(const GenPtcRequest& request);
    ~FibrePreview();

    /// Adds a Fibres object that is exported, in export order: points without widths take the
    /// radius carried over from the objects before.
    void add(const FibreArrays& arrays);

    /// Where the renderable points of the objects added lie, and how large they are.
    preview::CloudStatistics measure() const;
    /// Measures the points and frames the picture; before `draw`.
    void frame();
    /// Paints every renderable point, in parallel; may run while the cloud is written.
    void draw();
    /// The picture, with `caption`; after `draw`.
    preview::PreviewImage finish(const std::string& caption) const;

private:
    struct Object {
        FibreArrays arrays;
        float carriedRadius;
    };
    /// A chunk of one object's vertices: the unit of parallel work.
    struct Piece {
        std::size_t object;
        FibreChunk chunk;
    };

    /// All the points of `piece`, whether the export writes them or not.
    preview::PointRun run(const Piece& piece) const;
    /// Calls `span(normal, first, count)` for each fibre in `piece`: its normal and where its
    /// points lie in the piece's run.
    template <typename Span>
    void walk(const Piece& piece, Span&& span) const;
    bool allNormalsFinite(const Piece& piece) const;
    /// Adds the points of `piece` that the export writes to `extent`, one by one.
    void measureEach(const Piece& piece, preview::PointExtent& extent) const;
    /// Sets `lights` to the light of each point of `piece`, or to kLeftOut where the export
    /// leaves the point out.
    void lightPiece(const Piece& piece, const preview::PointPainter& painter,
                    std::vector<std::uint32_t>& lights) const;

    float m_multiplier;
    float m_carriedRadius;
    preview::PreviewView m_view;
    std::vector<Object> m_objects;
    std::vector<Piece> m_pieces;
    std::unique_ptr<preview::PreviewDrawing> m_drawing;
};
