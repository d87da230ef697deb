/*
 * Implements the C point-cloud functions over an opaque PointCloudHandle that wraps either a
 * built-in PLY writer or a handle from a loaded library. Create picks the backend from
 * fromEnvironment: null means the built-in writer, and a library that failed to load makes every
 * create fail. Write forwards each point to the chosen backend; finish forwards too and then
 * deletes the handle. Failures are stored in a thread-local string that PtcLastError returns.
 */
#include "ptc/PtcApi.h"

#include <memory>
#include <string>
#include <vector>

#include "ptc/DynamicPtcLibrary.h"
#include "ptc/PlyPointCloudWriter.h"
#include "ptc/PtcBuiltInWriter.h"

namespace {

// Thread-local, so each thread sees only its own failures. The pointer from PtcLastError stays
// valid until that thread's string next changes.
thread_local std::string t_lastError;

/// What a handle of this layer points at: a built-in writer or a loaded library's handle.
struct PointCloudHandle {
    // A handle either owns writer or holds library and foreign; write and finish test library to
    // choose.
    std::unique_ptr<ptc::PlyPointCloudWriter> writer;
    const ptc::DynamicPtcLibrary* library = nullptr;
    void* foreign = nullptr;
};

// Returns null so that create paths can end with `return fail(...)`.
PtcPointCloud fail(const std::string& reason) {
    t_lastError = reason;
    return nullptr;
}

PtcPointCloud createBuiltIn(const char* filename, int channelCount, const char** channelTypes,
                            const char** channelNames) {
    std::vector<std::string> names;
    for (int i = 0; i < channelCount; ++i) {
        // A null types array or a null entry reads as "" and is rejected like any other type that
        // is not "float".
        const std::string type = channelTypes && channelTypes[i] ? channelTypes[i] : "";
        if (type != "float") {
            return fail("channel types other than \"float\" are not supported (got \"" + type +
                        "\")");
        }
        if (!channelNames || !channelNames[i] || !*channelNames[i]) {
            return fail("every channel needs a name");
        }
        names.emplace_back(channelNames[i]);
    }
    auto handle = std::make_unique<PointCloudHandle>();
    // When the writer fails to open, the handle is freed by its unique_ptr on the early return.
    handle->writer = std::make_unique<ptc::PlyPointCloudWriter>(filename, std::move(names));
    if (!handle->writer->isOpen()) {
        return fail(handle->writer->error());
    }
    return handle.release();
}

}  // namespace

namespace ptc {

PlyPointCloudWriter* builtInWriter(PtcPointCloud cloud) {
    auto* handle = static_cast<PointCloudHandle*>(cloud);
    // Handles from a loaded library have no writer, so this also returns null for them.
    return handle ? handle->writer.get() : nullptr;
}

}  // namespace ptc

extern "C" {

PtcPointCloud PtcCreatePointCloudFile(const char* filename, int channelCount,
                                      const char** channelTypes, const char** channelNames,
                                      float* worldToEye, float* worldToNdc, float* format) {
    // Cleared first, so a successful create leaves "" for PtcLastError.
    t_lastError.clear();
    if (!filename || !*filename) {
        return fail("no output file name");
    }
    if (channelCount < 0) {
        return fail("a negative channel count");
    }
    const ptc::DynamicPtcLibrary* library = ptc::DynamicPtcLibrary::fromEnvironment();
    if (!library) {
        return createBuiltIn(filename, channelCount, channelTypes, channelNames);
    }
    if (!library->isLoaded()) {
        return fail(library->error());
    }
    void* foreign = library->create()(filename, channelCount, channelTypes, channelNames,
                                      worldToEye, worldToNdc, format);
    if (!foreign) {
        return fail("the point-cloud library could not create " + std::string(filename));
    }
    auto handle = std::make_unique<PointCloudHandle>();
    handle->library = library;
    handle->foreign = foreign;
    return handle.release();
}

int PtcWriteDataPoint(PtcPointCloud pointCloud, float* point, float* normal, float radius,
                      float* data) {
    auto* handle = static_cast<PointCloudHandle*>(pointCloud);
    if (!handle || !point || !normal) {
        t_lastError = "a point was written without a cloud, a position or a normal";
        return 0;
    }
    if (handle->library) {
        // The library's result is returned unchanged, and t_lastError is not set when the library
        // reports 0.
        return handle->library->write()(handle->foreign, point, normal, radius, data);
    }
    if (!handle->writer->write(point, normal, radius, data)) {
        t_lastError = handle->writer->error();
        return 0;
    }
    return 1;
}

void PtcFinishPointCloudFile(PtcPointCloud pointCloud) {
    // The handle is owned from the first line, so it is freed on every path; a null handle is a
    // no-op.
    std::unique_ptr<PointCloudHandle> handle(static_cast<PointCloudHandle*>(pointCloud));
    t_lastError.clear();
    if (!handle) {
        return;
    }
    if (handle->library) {
        handle->library->finish()(handle->foreign);
    } else if (!handle->writer->finish()) {
        t_lastError = handle->writer->error();
    }
}

const char* PtcLastError() {
    return t_lastError.c_str();
}
}
