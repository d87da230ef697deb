/*
 * Builds the run report as one JSON object from the request, the exit status, the recorded log
 * lines, the graph's per-node statistics and the run record's timings and counts, then writes it
 * through ptc::replaceFile. Each helper in the anonymous namespace turns one part into JSON,
 * json() assembles them, and write() passes the text on and returns the problem string. Peak
 * memory is read when json() is called, so it covers the process up to that moment.
 */
#include "GenPtcReport.h"

#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"
#include "kobu/Version.h"
#include "ptc/ReplaceFile.h"

namespace {

using nlohmann::json;

// ru_maxrss is the largest resident set of the process so far; at 1024 bytes per kilobyte a value
// of 2048 becomes 2097152 bytes.
std::uint64_t peakMemoryBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

// Gives each preview axis the spelling used in the report's options; the trailing "" is reached
// only for a value outside the enum.
const char* axisName(preview::PreviewAxis axis) {
    switch (axis) {
        case preview::PreviewAxis::ThreeQuarter:
            return "three-quarter";
        case preview::PreviewAxis::PlusX:
            return "+x";
        case preview::PreviewAxis::MinusX:
            return "-x";
        case preview::PreviewAxis::PlusY:
            return "+y";
        case preview::PreviewAxis::MinusY:
            return "-y";
        case preview::PreviewAxis::PlusZ:
            return "+z";
        case preview::PreviewAxis::MinusZ:
            return "-z";
    }
    return "";
}

// An empty path means no file was asked for, so the report shows null rather than an empty string.
json optionalPath(const std::string& path) {
    return path.empty() ? json(nullptr) : json(path);
}

// The radius is null unless a constant one was given, since widths set it otherwise; previewSize
// becomes a two-element array of width then height.
json options(const GenPtcRequest& request) {
    return {
        {"time", request.time},
        {"density", request.densityMultiplier},
        {"radius", request.hasRadius ? json(request.radius) : json(nullptr)},
        {"multiplier", request.multiplier},
        {"area", request.writeArea},
        {"threads", request.threads},
        {"quiet", request.quiet},
        {"preview", optionalPath(request.previewPath)},
        {"previewAxis", axisName(request.previewView.axis)},
        {"previewSize", {request.previewView.width, request.previewView.height}},
    };
}

// Keeps only lines whose error flag matches `errors`, in recorded order; json() calls it once for
// each flag, so every line lands in exactly one of the two lists.
json logLines(const std::vector<LogRecorder::Line>& lines, bool errors) {
    json list = json::array();
    for (const auto& line : lines) {
        if (line.isError == errors) {
            list.push_back({{"module", line.module}, {"message", line.message}});
        }
    }
    return list;
}

// Only nodes that were evaluated have statistics; the others are left out.
json nodeStatistics(const hxKobuGraph* graph) {
    json list = json::array();
    if (!graph) {
        return list;
    }
    for (const auto& node : graph->nodes()) {
        const auto& info = node->info();
        if (!info) {
            continue;
        }
        list.push_back({
            {"name", node->name()},
            {"type", node->typeName()},
            {"error", node->hasError()},
            {"seconds", info->computeSeconds},
            {"influenceSeconds", info->influenceSeconds},
            {"fibres", info->fibreCount},
            {"points", info->pointCount},
            {"memoryBytes", info->memoryBytes},
        });
    }
    return list;
}

}  // namespace

// The written counts are 0 unless the cloud was finished, so a partial cloud shows no points,
// while skipped objects are reported either way; exitStatus is the enum's integer value.
std::string GenPtcReport::json() const {
    const PointCloudExportOutcome& outcome = m_record.outcome;
    const nlohmann::json report = {
        {"formatVersion", kFormatVersion},
        {"tool", "hxKobuGenPTC"},
        {"version", kobu::kVersion},
        {"input", m_request.inputPath},
        {"output", m_request.outputPath},
        {"options", options(m_request)},
        {"exitStatus", static_cast<int>(m_status)},
        {"errors", logLines(m_lines, true)},
        {"information", logLines(m_lines, false)},
        {"nodes", nodeStatistics(m_record.graph.get())},
        {"evaluationSeconds", m_record.evaluationSeconds},
        {"exportSeconds", m_record.exportSeconds},
        {"previewSeconds", m_record.previewSeconds},
        {"totalSeconds", m_totalSeconds},
        {"peakMemoryBytes", peakMemoryBytes()},
        {"pointsWritten", outcome.finished ? outcome.pointsWritten : 0},
        {"fibresWritten", outcome.finished ? outcome.fibresWritten : 0},
        {"objectsSkipped", outcome.objectsSkipped},
    };
    // Messages may carry bytes from the input files that are not UTF-8; replace them rather
    // than fail the report.
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The problem string from replaceFile is returned unchanged, empty on success.
std::string GenPtcReport::write(const std::string& path) const {
    const std::string text = json();
    return ptc::replaceFile(path, text.data(), text.size());
}
