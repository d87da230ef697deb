#pragma once

/// The point-cloud interface the exporter writes through. By default the points go to a
/// binary little-endian PLY file (PlyPointCloudWriter); when the environment variable
/// KOBU_PTC_LIBRARY names a shared library exporting these same three functions (a
/// renderer's own point-cloud library), every call is forwarded to it instead.
///
/// Calls on one handle must come from one thread at a time.

extern "C" {

/// An open point-cloud file.
typedef void* PtcPointCloud;

/// Creates the file `filename` with `channelCount` extra float channels per point, named by
/// `channelNames` and typed by `channelTypes` (only "float" is supported by the built-in
/// backend). The three matrices and the format are passed on to a loaded library and
/// ignored by the built-in backend. Returns null when the file cannot be created; then
/// `PtcLastError` says why.
PtcPointCloud PtcCreatePointCloudFile(const char* filename, int channelCount,
                                      const char** channelTypes, const char** channelNames,
                                      float* worldToEye, float* worldToNdc, float* format);

/// Appends one point: three floats of position, three of normal, the radius and, when the
/// file has channels, one value per channel (null otherwise). Returns 0 on failure.
int PtcWriteDataPoint(PtcPointCloud pointCloud, float* point, float* normal, float radius,
                      float* data);

/// Completes and closes the file and releases the handle. The built-in backend writes to a
/// temporary file beside the target and renames it over the target only here, so an
/// interrupted run never leaves a partial cloud at the output path; when that fails,
/// `PtcLastError` is non-empty afterwards.
void PtcFinishPointCloudFile(PtcPointCloud pointCloud);

/// The reason of the last failure of this layer on the calling thread, or "".
const char* PtcLastError();
}
