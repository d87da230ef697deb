#pragma once

#include <string>
#include <vector>

#include "GenPtcRequest.h"
#include "GenPtcRunRecord.h"
#include "LogRecorder.h"

/// The machine-readable record of one exporter run, written as JSON for pipeline tools:
/// the request, the exit status, every logged line, per-node statistics, the counts written
/// and the peak memory. docs/run-report.md describes the layout.
class GenPtcReport {
public:
    /// The layout's version; raised when a field changes meaning or goes away.
    static constexpr int kFormatVersion = 1;

    GenPtcReport(const GenPtcRequest& request, GenPtcStatus status, const GenPtcRunRecord& record,
                 std::vector<LogRecorder::Line> lines, double totalSeconds)
        : m_request(request),
          m_status(status),
          m_record(record),
          m_lines(std::move(lines)),
          m_totalSeconds(totalSeconds) {}

    /// The report as JSON text.
    std::string json() const;
    /// Writes the report to `path`, never leaving a partial file there; returns why it failed,
    /// or "" on success.
    std::string write(const std::string& path) const;

private:
    const GenPtcRequest& m_request;
    GenPtcStatus m_status;
    const GenPtcRunRecord& m_record;
    std::vector<LogRecorder::Line> m_lines;
    double m_totalSeconds;
};
