#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace HX {

/// The process-wide log with two levels.
///
/// Each line reads "[<asctime stamp>] <module> <version>: <message>", with "ERROR " before the
/// message on error lines. Information goes to the output stream, errors to the error stream,
/// and, when a log file is configured, every line is also appended to it and flushed.
/// All operations are thread-safe; lines written from different threads never interleave.
/// The log counts the error lines it writes, so a caller can tell whether any work it started
/// reported an error without every reporting site having to tell it.
class Log {
public:
    /// The module name of every message of this system but the log's own.
    static constexpr const char* kModule = "Kobu";

    /// A log writing to the given streams; `logFilePath`, when set, is opened for appending
    /// on the first line written.
    Log(std::ostream& out, std::ostream& err, std::optional<std::string> logFilePath);

    /// The process-wide log: standard output and error, and the file named by the
    /// environment variable HALCYRA_LOG_FILE when it is set.
    static Log& global();

    void info(const std::string& message, const std::string& module = kModule);
    void error(const std::string& message, const std::string& module = kModule);

    /// The local time in the classic asctime layout, without its line break
    /// ("Sat Dec  5 09:03:07 2026").
    static std::string timeStamp();

    /// One complete line, stamped now.
    static std::string formatLine(bool isError, const std::string& module,
                                  const std::string& message);

    /// Called with every line (before it is written, under the log's lock, so it must not log):
    /// whether it is an error, its module and its message. Hosts use it to record a run or to
    /// clear a terminal status line. Empty removes the observer.
    using Observer =
        std::function<void(bool isError, const std::string& module, const std::string& message)>;
    void setObserver(Observer observer);

    /// When quiet, information lines are no longer written to the output stream; errors, the
    /// log file and the observer still get every line.
    void setQuiet(bool quiet);

    /// Error lines written so far, the log system's own included. Compare two readings to
    /// learn whether anything in between reported an error.
    std::uint64_t errorCount() const { return m_errorCount.load(std::memory_order_relaxed); }

private:
    void write(bool isError, const std::string& module, const std::string& message);
    void openLogFileOnce();
    void notify(bool isError, const std::string& module, const std::string& message);
    void emit(bool isError, const std::string& line);

    std::mutex m_mutex;
    std::ostream& m_out;
    std::ostream& m_err;
    std::optional<std::string> m_logFilePath;
    bool m_logFileTried = false;
    std::ofstream m_logFile;
    Observer m_observer;
    bool m_quiet = false;
    std::atomic<std::uint64_t> m_errorCount{0};
};

/// Information line of the module "Kobu" in the process-wide log.
inline void logInfo(const std::string& message) {
    Log::global().info(message);
}
/// Error line of the module "Kobu" in the process-wide log.
inline void logError(const std::string& message) {
    Log::global().error(message);
}

}  // namespace HX
