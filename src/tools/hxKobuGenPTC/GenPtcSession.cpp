/*
 * Wraps runGenPtc with a terminal progress line and, when a report path is set, the JSON run
 * report. The progress line, and a log hook that clears it before each log line, exist only for
 * the run; the report is written afterwards, timing the whole session and holding every line the
 * recorder kept.
 */
#include "GenPtcSession.h"

#include <chrono>
#include <memory>

#include <unistd.h>

#include "GenPtcProgressContext.h"
#include "GenPtcReport.h"
#include "GenPtcRun.h"
#include "LogRecorder.h"
#include "TerminalProgress.h"
#include "geo/Log.h"

namespace {

/// Steps the progress line aside for every log line while it is shown.
class ProgressBesideLog {
public:
    // The hook captures `progress` by reference; the destructor removes it, and `beside` is
    // declared after `progress` so it is destroyed first.
    ProgressBesideLog(LogRecorder& log, TerminalProgress& progress) : m_log(log) {
        m_log.setBeforeLine([&progress] { progress.clearLine(); });
    }
    ~ProgressBesideLog() { m_log.setBeforeLine(nullptr); }
    ProgressBesideLog(const ProgressBesideLog&) = delete;
    ProgressBesideLog& operator=(const ProgressBesideLog&) = delete;

private:
    LogRecorder& m_log;
};

GenPtcStatus runWithProgress(const GenPtcRequest& request, LogRecorder& log,
                             GenPtcRunRecord& record) {
    // Disabled when quiet or when standard error is no interactive terminal; the context still
    // calls it, but its show() returns early.
    TerminalProgress progress(
        STDERR_FILENO, !request.quiet && TerminalProgress::isInteractiveTerminal(STDERR_FILENO));
    const ProgressBesideLog beside(log, progress);
    const GenPtcStatus status =
        runGenPtc(request, std::make_shared<GenPtcProgressContext>(progress), record);
    // Runs before `beside` is destroyed, so the hook still clears the line for anything logged
    // while finishing.
    progress.finish();
    return status;
}

}  // namespace

GenPtcStatus runGenPtcSession(const GenPtcRequest& request, LogRecorder& log) {
    const auto start = std::chrono::steady_clock::now();
    GenPtcRunRecord record;
    GenPtcStatus status = runWithProgress(request, log, record);
    if (request.reportPath.empty()) {
        return status;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // lines() copies what was logged so far, so the error below about the report itself is not in
    // it.
    const std::string problem =
        GenPtcReport(request, status, record, log.lines(), seconds).write(request.reportPath);
    if (!problem.empty()) {
        HX::logError("No run report was written: " + problem);
        if (status == Success) {
            status = GraphReportedErrors;
        }
    }
    return status;
}
