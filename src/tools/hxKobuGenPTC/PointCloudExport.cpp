/*
 * Writes the Fibres objects of an evaluated container to a point-cloud file through the Ptc
 * interface. exportPointCloud creates the file, chooses chunked writing for the built-in writer
 * and one call per point otherwise, gathers the readable objects, starts painting any preview on a
 * task group, writes every object, waits for the painting and finishes the file. Every count and
 * timing gathers in one PointCloudExportOutcome shared by reference with the writers.
 * releaseUnexportedAttributes strips what the export will not read; GroomExporter calls it before
 * exporting.
 */
#include "PointCloudExport.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "BulkPointExport.h"
#include "FibreArrays.h"
#include "FibrePreview.h"
#include "geo/Log.h"
#include "ptc/PtcApi.h"
#include "ptc/PtcBuiltInWriter.h"

namespace {

/// Hands the points one call each to the point-cloud interface: the way to a loaded library.
class PointByPointExport {
public:
    PointByPointExport(PtcPointCloud cloud, const GenPtcRequest& request,
                       PointCloudExportOutcome& outcome)
        : m_cloud(cloud), m_request(request), m_outcome(outcome), m_radius(request.radius) {}

    // Vertices of all fibres follow one another, so `vertex` runs on across fibres: with counts 2
    // then 3, the second fibre uses vertices 2 to 4. The normal is per fibre, and a fibre with any
    // vertices counts as written even if some points were left out.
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
                    // With widths each vertex gets its own radius, such as 0.5 times 0.02 giving
                    // 0.01; without them the request's constant radius stays.
                    m_radius = m_request.multiplier * (*arrays.widths)[vertex];
                }
                writePoint((*arrays.points)[vertex], normal);
            }
            m_outcome.fibresWritten += count > 0 ? 1 : 0;
        }
    }

private:
    // The normal is taken by reference because its components are passed to PtcWriteDataPoint by
    // pointer.
    void writePoint(Imath::V3f position, Imath::V3f& normal) {
        if (!isRenderablePoint(position, normal, m_radius)) {
            ++m_outcome.pointsUnrenderable;
            return;
        }
        // The area written is the radius value, passed only when the cloud was created with its
        // area channel.
        float area = m_radius;
        if (PtcWriteDataPoint(m_cloud, &position.x, &normal.x, m_radius,
                              m_request.writeArea ? &area : nullptr)) {
            ++m_outcome.pointsWritten;
        } else {
            ++m_outcome.pointsFailed;
            // The reason is appended only when PtcLastError has one.
            HX::logError("Error writing point to " + m_request.outputPath +
                         (*PtcLastError() ? std::string(": ") + PtcLastError() : std::string()));
        }
    }

    PtcPointCloud m_cloud;
    const GenPtcRequest& m_request;
    PointCloudExportOutcome& m_outcome;
    float m_radius;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The arrays of the Fibres objects of `result` that can be exported, in container order; the
// others are reported and counted as skipped.
std::vector<FibreArrays> exportedObjects(HX::GeoContainer& result, const GenPtcRequest& request,
                                         PointCloudExportOutcome& outcome) {
    std::vector<FibreArrays> objects;
    for (result.beginObjects(HX::Fibres); !result.atEnd(); result.nextObject()) {
        const HX::GeoObject& object = *result.currentObject();
        FibreArrays arrays;
        // Widths are required only when no constant radius was given.
        const std::string problem = arrays.read(object, !request.hasRadius);
        if (!problem.empty()) {
            HX::logError("Fibres object \"" + object.name() + "\" is not exported: " + problem +
                         ".");
            ++outcome.objectsSkipped;
            continue;
        }
        objects.push_back(arrays);
    }
    return objects;
}

}  // namespace

void releaseUnexportedAttributes(HX::GeoContainer& result) {
    for (result.beginObjects(HX::Fibres); !result.atEnd(); result.nextObject()) {
        HX::GeoObject& object = *result.currentObject();
        std::set<std::string> names;
        object.attributeNames(names);
        for (const std::string& name : names) {
            // "objectId" is the object's identity, kept with the object itself.
            if (!FibreArrays::reads(name) && name != "objectId") {
                object.removeAttribute(name);
            }
        }
    }
}

PointCloudExportOutcome exportPointCloud(HX::GeoContainer& result, const GenPtcRequest& request,
                                         FibrePreview* preview) {
    PointCloudExportOutcome outcome;
    // One float channel named "_area" is declared only with writeArea, matching the area pointer
    // the writers pass.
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
        // The outcome stays not created, which callers treat as a failed cloud.
        return outcome;
    }
    outcome.created = true;

    // The built-in writer takes whole chunks of points formatted in parallel; a loaded library
    // gets one call per point.
    ptc::PlyPointCloudWriter* writer = ptc::builtInWriter(cloud);
    std::optional<BulkPointExport> bulk;
    std::optional<PointByPointExport> pointByPoint;
    if (writer) {
        bulk.emplace(*writer, request, outcome);
    } else {
        pointByPoint.emplace(cloud, request, outcome);
    }
    // Skipped objects are counted and logged before any point is written.
    const std::vector<FibreArrays> objects = exportedObjects(result, request, outcome);
    tbb::task_group drawing;
    if (preview) {
        const auto start = std::chrono::steady_clock::now();
        for (const FibreArrays& arrays : objects) {
            preview->add(arrays);
        }
        preview->frame();
        outcome.previewSeconds += secondsSince(start);
        // The picture is painted while the cloud is written: writing leaves threads waiting.
        drawing.run([preview] { preview->draw(); });
    }
    for (const FibreArrays& arrays : objects) {
        if (bulk) {
            bulk->write(arrays);
        } else {
            pointByPoint->write(arrays);
        }
    }
    const auto waitStart = std::chrono::steady_clock::now();
    drawing.wait();
    outcome.previewSeconds += secondsSince(waitStart);

    // Left-out points are logged as one error after writing; the cloud still finishes, but the
    // raised error count makes the run GraphReportedErrors.
    if (outcome.pointsUnrenderable > 0) {
        HX::logError(std::to_string(outcome.pointsUnrenderable) + " points are left out of " +
                     request.outputPath +
                     ": their position or normal is not finite, or their radius is negative or "
                     "not finite.");
    }
    PtcFinishPointCloudFile(cloud);
    // Finishing counts as successful only when PtcLastError is empty after the finish call.
    outcome.finished = *PtcLastError() == '\0';
    if (!outcome.finished) {
        HX::logError("Error finishing " + request.outputPath + ": " + PtcLastError());
    }
    return outcome;
}
