// One end-to-end run of the exporter's pipeline with the time of every stage, for the
// benchmark script: read the fur file, evaluate the groom (per node, with the guide influences
// apart), export the cloud, then time the preview, which is painted from the fibres while the
// cloud is written. Also measures the floor: writing a file of a given size from memory already
// touched, in 1 MiB writes.
//
//   bench_end_to_end run FUR OUTPUT THREADS [NODE...]   (NODE: further nodes to time)
//   bench_end_to_end floor BYTES OUTPUT [FREED_MIB WAIT_SECONDS]
//     (with the last two, the write follows touching and freeing FREED_MIB of memory and a wait)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "FibrePreview.h"
#include "PointCloudExport.h"
#include "cache/CacheReader.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNode.h"
#include "nodes/hxKobuNodeFactory.h"
#include "preview/CloudPreview.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peakMemoryMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

/// What the preview adds to an export: the fastest export with the preview (and its picture
/// file) less the fastest without, over rounds that alternate the two, since the export's own
/// time varies from one to the next with the page cache's state.
struct PreviewCost {
    static constexpr int kRounds = 3;
    double added = 0.0;
    /// The fastest export without the preview, which `added` is compared with.
    double exportSeconds = 0.0;
    /// Of the fastest export with the preview, the preview's time before and after the export.
    double outsideExport = 0.0;
    bool finished = true;
};

/// Removes the file an export is about to write, then writes every dirty page back to disk:
/// the export timed next neither shares the machine with the writeback of the one before (which
/// the kernel starts at its own moment) nor frees the disk blocks of the file it replaces.
void settleWrites(const std::string& output) {
    std::remove(output.c_str());
    ::sync();
}

PreviewCost timePreview(HX::GeoContainer& result, const GenPtcRequest& request,
                        double evaluateSeconds) {
    double plainFastest = std::numeric_limits<double>::infinity();
    double previewedFastest = std::numeric_limits<double>::infinity();
    PreviewCost cost;
    for (int round = 0; round < PreviewCost::kRounds; ++round) {
        settleWrites(request.outputPath);
        const auto plainStart = Clock::now();
        cost.finished = exportPointCloud(result, request).finished && cost.finished;
        plainFastest = std::min(plainFastest, secondsSince(plainStart));

        settleWrites(request.outputPath);
        const auto previewedStart = Clock::now();
        FibrePreview preview(request);
        const PointCloudExportOutcome outcome = exportPointCloud(result, request, &preview);
        const std::string problem =
            preview.finish(preview::previewCaption(outcome.pointsWritten, evaluateSeconds))
                .writePng(request.outputPath + ".png");
        const double previewed = secondsSince(previewedStart);
        cost.finished = cost.finished && outcome.finished && problem.empty();
        if (previewed < previewedFastest) {
            previewedFastest = previewed;
            cost.outsideExport = outcome.previewSeconds;
        }
    }
    cost.added = previewedFastest - plainFastest;
    cost.exportSeconds = plainFastest;
    return cost;
}

int run(const std::string& fur, const std::string& output, int threads,
        const std::vector<std::string>& extraNodes) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(threads));
    const auto start = Clock::now();

    auto graph = std::make_shared<hxKobuGraph>(createKobuNode);
    if (!HX::readCacheFile(fur, graph)) {
        return 1;
    }
    const double read = secondsSince(start);

    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);
    const auto evaluateStart = Clock::now();
    const hxKobuData::Ptr result = context->evaluate(graph, 1.0f, true);
    const double evaluate = secondsSince(evaluateStart);

    GenPtcRequest request;
    request.outputPath = output;
    const auto exportStart = Clock::now();
    const PointCloudExportOutcome outcome = exportPointCloud(*result, request);
    const double exported = secondsSince(exportStart);
    const double total = secondsSince(start);
    const double peakMiB = peakMemoryMiB();
    const PreviewCost preview = timePreview(*result, request, evaluate);

    std::cout << "threads " << threads << "\nread " << read << "\nevaluate " << evaluate << "\n";
    std::vector<std::string> timed = {"scatter1", "grow1", "width1"};
    timed.insert(timed.end(), extraNodes.begin(), extraNodes.end());
    for (const std::string& name : timed) {
        const auto node = graph->getNode(name);
        if (node && node->info()) {
            std::cout << name << " " << node->info()->computeSeconds << "\n";
            if (node->info()->influenceSeconds > 0.0f) {
                std::cout << name << "_influences " << node->info()->influenceSeconds << "\n";
            }
        }
    }
    // Of the preview's cost, the part before and after the export rather than beside it.
    std::cout << "preview_outside_export " << preview.outsideExport << "\n";
    std::cout << "preview_export " << preview.exportSeconds << "\n";
    std::cout << "export " << exported << "\ntotal " << total << "\npreview " << preview.added
              << "\npoints " << outcome.pointsWritten << "\nfibres " << outcome.fibresWritten
              << "\npeak_mib " << peakMiB << "\n";
    return outcome.finished && preview.finished ? 0 : 1;
}

/// Touches and frees `mebibytes` of memory, then waits `seconds`: a process that has just
/// evaluated a groom hands the file system pages it freed a while ago. On a virtual machine
/// that reports free pages to its host, those come back only through the host's page faults.
void freeMemoryAndWait(std::size_t mebibytes, unsigned seconds) {
    if (mebibytes > 0) {
        std::vector<char> spent(mebibytes << 20, 2);
        asm volatile("" : : "g"(spent.data()) : "memory");  // the pages are really touched
    }
    ::sleep(seconds);
}

int floor(std::size_t bytes, const std::string& output, std::size_t freedMiB,
          unsigned waitSeconds) {
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> data(bytes, 1);  // touched before the clock starts
    freeMemoryAndWait(freedMiB, waitSeconds);
    settleWrites(output);
    const auto start = Clock::now();
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (!file) {
        return 1;
    }
    for (std::size_t at = 0; at < bytes; at += kChunk) {
        const std::size_t size = std::min(kChunk, bytes - at);
        if (std::fwrite(data.data() + at, 1, size, file) != size) {
            std::fclose(file);
            return 1;
        }
    }
    std::fclose(file);
    std::cout << "floor " << secondsSince(start) << "\n";
    std::remove(output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "run") {
        return run(args[1], args[2], std::atoi(args[3].c_str()),
                   std::vector<std::string>(args.begin() + 4, args.end()));
    }
    if ((args.size() == 3 || args.size() == 5) && args[0] == "floor") {
        const bool waits = args.size() == 5;
        return floor(static_cast<std::size_t>(std::atoll(args[1].c_str())), args[2],
                     waits ? static_cast<std::size_t>(std::atoll(args[3].c_str())) : 0,
                     waits ? static_cast<unsigned>(std::atoi(args[4].c_str())) : 0);
    }
    std::cerr << "usage: bench_end_to_end run FUR OUTPUT THREADS [NODE...] | "
                 "floor BYTES OUTPUT [FREED_MIB WAIT_SECONDS]\n";
    return 2;
}
