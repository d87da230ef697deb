#include "PointCloudExport.h"

#include <cmath>
#include <vector>

#include "geo/Log.h"
#include "ptc/PtcApi.h"

namespace {

/// The attributes one Fibres object is exported from, checked against each other.
struct FibreArrays {
    const std::vector<Imath::V3f>* points = nullptr;
    const std::vector<std::int32_t>* counts = nullptr;
    const std::vector<Imath::V3f>* normals = nullptr;
    const std::vector<float>* widths = nullptr;
};

// Why the object cannot be exported, or "" when its arrays describe its fibres. "width" is
// looked at only when `readsWidths`: under a constant radius it is never read, so it must
// not cost the object its points.
std::string checkFibres(const HX::GeoObject& object, bool readsWidths, FibreArrays& arrays) {
    const auto points = object.findAttribute<Imath::V3f>("P");
    const auto counts = object.findAttribute<std::int32_t>("numVertices");
    const auto normals = object.findAttribute<Imath::V3f>("N");
    if (!points || !counts || !normals) {
        return "it lacks a Vector \"P\", an Int \"numVertices\" or a Vector \"N\"";
    }
    arrays.points = &points->values();
    arrays.counts = &counts->values();
    arrays.normals = &normals->values();
    std::uint64_t vertices = 0;
    for (const std::int32_t count : *arrays.counts) {
        if (count < 0) {
            return "\"numVertices\" holds a negative count";
        }
        vertices += static_cast<std::uint64_t>(count);
    }
    if (arrays.points->size() < vertices) {
        return "\"P\" holds " + std::to_string(arrays.points->size()) + " points for " +
               std::to_string(vertices) + " vertices";
    }
    if (arrays.normals->size() < arrays.counts->size()) {
        return "\"N\" holds " + std::to_string(arrays.normals->size()) + " normals for " +
               std::to_string(arrays.counts->size()) + " fibres";
    }
    if (!readsWidths) {
        return "";
    }
    if (const auto widths = object.findAttribute<float>("width")) {
        arrays.widths = &widths->values();
        if (arrays.widths->size() < vertices) {
            return "\"width\" holds " + std::to_string(arrays.widths->size()) + " values for " +
                   std::to_string(vertices) + " vertices";
        }
    }
    return "";
}

class Exporter {
public:
    Exporter(PtcPointCloud cloud, const GenPtcRequest& request, PointCloudExportOutcome& outcome)
        : m_cloud(cloud), m_request(request), m_outcome(outcome), m_radius(request.radius) {}

    void write(const FibreArrays& arrays) {
        std::size_t vertex = 0;
        const std::size_t fibres = arrays.counts->size();
        // After a failed point the cloud is abandoned: nothing later can complete it.
        for (std::size_t fibre = 0; fibre < fibres && m_outcome.pointsFailed == 0; ++fibre) {
            Imath::V3f normal = (*arrays.normals)[fibre];
            const auto count = static_cast<std::size_t>((*arrays.counts)[fibre]);
            for (std::size_t end = vertex + count; vertex < end && m_outcome.pointsFailed == 0;
                 ++vertex) {
                if (arrays.widths) {
                    m_radius = m_request.multiplier * (*arrays.widths)[vertex];
                }
                writePoint((*arrays.points)[vertex], normal);
            }
            m_outcome.fibresWritten += count > 0 ? 1 : 0;
        }
    }

private:
    // A renderer accepts neither NaN nor infinite coordinates nor a negative radius; such a
    // point (from a degenerate direction or width upstream) is left out and counted.
    static bool isRenderable(const Imath::V3f& position, const Imath::V3f& normal, float radius) {
        return std::isfinite(position.x) && std::isfinite(position.y) &&
               std::isfinite(position.z) && std::isfinite(normal.x) && std::isfinite(normal.y) &&
               std::isfinite(normal.z) && std::isfinite(radius) && radius >= 0.0f;
    }

    void writePoint(Imath::V3f position, Imath::V3f& normal) {
        if (!isRenderable(position, normal, m_radius)) {
            ++m_outcome.pointsUnrenderable;
            return;
        }
        float area = m_radius;
        if (PtcWriteDataPoint(m_cloud, &position.x, &normal.x, m_radius,
                              m_request.writeArea ? &area : nullptr)) {
            ++m_outcome.pointsWritten;
        } else {
            ++m_outcome.pointsFailed;
            HX::logError("Error writing point to " + m_request.outputPath +
                         (*PtcLastError() ? std::string(": ") + PtcLastError() : std::string()));
        }
    }

    PtcPointCloud m_cloud;
    const GenPtcRequest& m_request;
    PointCloudExportOutcome& m_outcome;
    float m_radius;
};

}  // namespace

PointCloudExportOutcome exportPointCloud(HX::GeoContainer& result, const GenPtcRequest& request) {
    PointCloudExportOutcome outcome;
    const char* types[] = {"float"};
    const char* names[] = {"_area"};
    PtcPointCloud cloud = PtcCreatePointCloudFile(
        request.outputPath.c_str(), request.writeArea ? 1 : 0, request.writeArea ? types : nullptr,
        request.writeArea ? names : nullptr, nullptr, nullptr, nullptr);
    if (!cloud) {
        HX::logError("Error opening " + request.outputPath + " for writing!");
        if (*PtcLastError()) {
            HX::logError(PtcLastError());
        }
        return outcome;
    }
    outcome.created = true;

    Exporter exporter(cloud, request, outcome);
    for (result.beginObjects(HX::Fibres); !result.atEnd(); result.nextObject()) {
        const HX::GeoObject& object = *result.currentObject();
        FibreArrays arrays;
        const std::string problem = checkFibres(object, !request.hasRadius, arrays);
        if (!problem.empty()) {
            HX::logError("Fibres object \"" + object.name() + "\" is not exported: " + problem +
                         ".");
            ++outcome.objectsSkipped;
            continue;
        }
        exporter.write(arrays);
    }

    if (outcome.pointsUnrenderable > 0) {
        HX::logError(std::to_string(outcome.pointsUnrenderable) + " points are left out of " +
                     request.outputPath +
                     ": their position or normal is not finite, or their radius is negative or "
                     "not finite.");
    }
    PtcFinishPointCloudFile(cloud);
    outcome.finished = *PtcLastError() == '\0';
    if (!outcome.finished) {
        HX::logError("Error finishing " + request.outputPath + ": " + PtcLastError());
    }
    return outcome;
}
