// A stand-in renderer point-cloud library for tests: it records every call it receives, one
// line per call, in the file named by KOBU_PTC_RECORDER_LOG.
#include <cstdio>
#include <cstdlib>

namespace {

std::FILE* logFile() {
    // Opened once, on the first call, from the path in KOBU_PTC_RECORDER_LOG, so the variable must
    // be set before any call.
    static std::FILE* file = std::fopen(std::getenv("KOBU_PTC_RECORDER_LOG"), "w");
    return file;
}

// Its address is the handle create returns, so write and finish can log 1 or 0 for whether they
// were handed that same handle.
int g_handle = 0;

}  // namespace

extern "C" {

// Default visibility keeps these C names exported even when symbols are hidden by default, so a
// loader can find them by name.
__attribute__((visibility("default"))) void* PtcCreatePointCloudFile(
    const char* filename, int channelCount, const char** types, const char** names,
    float* worldToEye, float* worldToNdc, float* format) {
    // Only the first type and name are logged; the matrix and format pointers are logged as 1 or 0
    // for present or null.
    std::fprintf(logFile(), "create %s %d %s %s %d %d %d\n", filename, channelCount,
                 types ? types[0] : "(null)", names ? names[0] : "(null)", worldToEye != nullptr,
                 worldToNdc != nullptr, format != nullptr);
    return &g_handle;
}

__attribute__((visibility("default"))) int PtcWriteDataPoint(void* cloud, float* point,
                                                             float* normal, float radius,
                                                             float* data) {
    // %g prints 0.5 as 0.5 and whole numbers without decimals, giving lines such as write 1 1 2 3
    // 0 1 0 0.5 data.
    std::fprintf(logFile(), "write %d %g %g %g %g %g %g %g %s\n", cloud == &g_handle, point[0],
                 point[1], point[2], normal[0], normal[1], normal[2], radius,
                 data ? "data" : "(null)");
    // Always reports success.
    return 1;
}

__attribute__((visibility("default"))) void PtcFinishPointCloudFile(void* cloud) {
    std::fprintf(logFile(), "finish %d\n", cloud == &g_handle);
    // Flushing makes the log readable as soon as finish returns, though the file stays open.
    std::fflush(logFile());
}
}
