#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

/// A one-line status on an interactive terminal: nodes done out of the counted total, the
/// node being evaluated and the elapsed time, redrawn in place a few times a second and
/// erased when the run ends.
///
/// It writes only to a terminal, straight to the file descriptor, and never through the log,
/// so redirected output and log files never hold it. Thread-safe.
class TerminalProgress {
public:
    /// Shows the line on `descriptor` only when `enabled`; otherwise every call does nothing.
    TerminalProgress(int descriptor, bool enabled);
    /// Erases the line.
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    /// Whether `descriptor` is an interactive terminal that can redraw a line in place.
    static bool isInteractiveTerminal(int descriptor);

    bool enabled() const { return m_enabled; }

    /// Sets what the line says and redraws it.
    void update(int nodesDone, int nodeTotal, const std::string& activity);
    /// Erases the line so that another line can be printed; it comes back on the first update
    /// or tick once the other line has had a tick's time to be printed.
    void clearLine();
    /// Stops redrawing and erases the line for good.
    void finish();

private:
    void tickUntilFinished();
    std::string composeLine() const;
    void drawLocked();
    void eraseLocked();
    void writeLocked(const std::string& text) const;

    const int m_descriptor;
    const bool m_enabled;
    const std::chrono::steady_clock::time_point m_start;
    /// Nothing is drawn before this time: another line is being printed.
    std::chrono::steady_clock::time_point m_hiddenUntil;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    bool m_shown = false;
    int m_nodesDone = 0;
    int m_nodeTotal = 0;
    std::string m_activity = "reading the fur file";
    std::thread m_ticker;
};
