#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// Keeps every line the process-wide log writes while it exists, for the run report, and
/// runs a hook before each line (the progress line uses it to step aside).
///
/// Installs itself as the log's observer on construction and removes itself on destruction;
/// one recorder at a time. Thread-safe.
class LogRecorder {
public:
    /// One logged line.
    struct Line {
        bool isError = false;
        std::string module;
        std::string message;
    };

    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    /// Runs `hook` before each later line is written; empty for none. The hook must not log.
    void setBeforeLine(std::function<void()> hook);

    /// The lines recorded so far, in the order they were written.
    std::vector<Line> lines() const;

private:
    void record(bool isError, const std::string& module, const std::string& message);

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    std::function<void()> m_beforeLine;
};
