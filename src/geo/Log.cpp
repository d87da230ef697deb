/*
 * Routes every `info` and `error` call through `write`, which holds one mutex for the whole line.
 * Under that lock it opens the log file on the first line, passes the line to the observer, then
 * formats and emits it to a stream and the file while counting errors. `global` builds a single
 * instance on first use, reading the file path from the environment at that moment only.
 */
#include "geo/Log.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

#include "kobu/Version.h"

namespace HX {

namespace {
constexpr const char* kLogSystemModule = "Halcyra Log System";
}

Log::Log(std::ostream& out, std::ostream& err, std::optional<std::string> logFilePath)
    : m_out(out), m_err(err), m_logFilePath(std::move(logFilePath)) {}

Log& Log::global() {
    // A function-local static is initialised once, even when several threads call `global` first
    // at the same time.
    static Log log(std::cout, std::cerr, [] {
        const char* path = std::getenv("HALCYRA_LOG_FILE");
        return path ? std::optional<std::string>(path) : std::nullopt;
    }());
    return log;
}

void Log::info(const std::string& message, const std::string& module) {
    write(false, module, message);
}

void Log::error(const std::string& message, const std::string& module) {
    write(true, module, message);
}

std::string Log::timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // `localtime_r` fills the caller's struct, because `timeStamp` may run on several threads
    // outside the lock.
    localtime_r(&now, &local);
    char text[64];
    // asctime's layout: the day of the month is right-aligned in two characters.
    std::strftime(text, sizeof(text), "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

void Log::setObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

void Log::setQuiet(bool quiet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quiet = quiet;
}

void Log::write(bool isError, const std::string& module, const std::string& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The file is opened before the line is emitted, so the first line already reaches it.
    openLogFileOnce();
    notify(isError, module, message);
    emit(isError, formatLine(isError, module, message));
}

void Log::notify(bool isError, const std::string& module, const std::string& message) {
    if (m_observer) {
        m_observer(isError, module, message);
    }
}

std::string Log::formatLine(bool isError, const std::string& module, const std::string& message) {
    return "[" + timeStamp() + "] " + module + " " + kobu::kVersion + ": " +
           (isError ? "ERROR " : "") + message;
}

void Log::openLogFileOnce() {
    if (m_logFileTried || !m_logFilePath) {
        return;
    }
    // The flag is set before the attempt, so a path that fails to open is tried and reported only
    // once.
    m_logFileTried = true;
    m_logFile.open(*m_logFilePath, std::ios::out | std::ios::app);
    if (!m_logFile.is_open()) {
        const std::string message = "Can't open log file " + *m_logFilePath;
        // The failure is reported through `notify` and `emit` rather than `error`, because the
        // non-recursive mutex is already held here.
        notify(true, kLogSystemModule, message);
        emit(true, formatLine(true, kLogSystemModule, message));
    }
}

void Log::emit(bool isError, const std::string& line) {
    if (isError) {
        // Errors are counted even when quiet.
        m_errorCount.fetch_add(1, std::memory_order_relaxed);
    }
    if (isError || !m_quiet) {
        std::ostream& stream = isError ? m_err : m_out;
        stream << line << '\n';
        // Each line is flushed at once, so the output stays complete if the process stops
        // abruptly.
        stream.flush();
    }
    if (m_logFile.is_open()) {
        m_logFile << line << '\n';
        m_logFile.flush();
    }
}

}  // namespace HX
