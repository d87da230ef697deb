/*
 * Installs a lambda as the process-wide log's observer that, under one mutex, runs the before-line
 * hook and then appends the line; the destructor clears the observer, and lines() returns a copy
 * taken under the same mutex.
 */
#include "LogRecorder.h"

#include "geo/Log.h"

LogRecorder::LogRecorder() {
    HX::Log::global().setObserver(
        [this](bool isError, const std::string& module, const std::string& message) {
            record(isError, module, message);
        });
}

LogRecorder::~LogRecorder() {
    HX::Log::global().setObserver(nullptr);
}

void LogRecorder::setBeforeLine(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_beforeLine = std::move(hook);
}

std::vector<LogRecorder::Line> LogRecorder::lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

// The hook runs while m_mutex is held, which is why it must not log: a line logged from it would
// come back here and lock the mutex a second time.
void LogRecorder::record(bool isError, const std::string& module, const std::string& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_beforeLine) {
        m_beforeLine();
    }
    m_lines.push_back({isError, module, message});
}
