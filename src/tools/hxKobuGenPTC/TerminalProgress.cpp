#include "TerminalProgress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

/// Often enough for the elapsed time to look alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kTick(250);
/// Used when the terminal does not say how wide it is.
constexpr int kDefaultColumns = 80;
/// Carriage return, then erase to the end of the line.
constexpr const char* kEraseLine = "\r\033[K";

int terminalColumns(int descriptor) {
    winsize size{};
    if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

}  // namespace

TerminalProgress::TerminalProgress(int descriptor, bool enabled)
    : m_descriptor(descriptor), m_enabled(enabled), m_start(std::chrono::steady_clock::now()) {
    if (m_enabled) {
        m_ticker = std::thread([this] { tickUntilFinished(); });
    }
}

TerminalProgress::~TerminalProgress() {
    finish();
}

bool TerminalProgress::isInteractiveTerminal(int descriptor) {
    const char* terminal = std::getenv("TERM");
    return ::isatty(descriptor) == 1 && !(terminal && std::strcmp(terminal, "dumb") == 0);
}

void TerminalProgress::update(int nodesDone, int nodeTotal, const std::string& activity) {
    if (!m_enabled) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nodesDone = nodesDone;
    m_nodeTotal = nodeTotal;
    m_activity = activity;
    drawLocked();
}

void TerminalProgress::clearLine() {
    if (!m_enabled) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    eraseLocked();
    // The caller prints its line after this returns, and a drawing in between (a tick, or an
    // update from another thread) would put the status in front of that line.
    m_hiddenUntil = std::chrono::steady_clock::now() + kTick;
}

void TerminalProgress::finish() {
    if (!m_enabled) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished) {
            return;
        }
        m_finished = true;
        eraseLocked();
    }
    m_wake.notify_all();
    m_ticker.join();
}

void TerminalProgress::tickUntilFinished() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, kTick, [this] { return m_finished; })) {
        drawLocked();
    }
}

std::string TerminalProgress::composeLine() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof(elapsed), "%d:%04.1f", static_cast<int>(seconds) / 60,
                  seconds - 60.0 * (static_cast<int>(seconds) / 60));
    std::string nodes =
        m_nodeTotal > 0 ? std::to_string(m_nodesDone) + "/" + std::to_string(m_nodeTotal) + " nodes"
                        : "-/- nodes";
    std::string line = "hxKobuGenPTC " + nodes + "  " + elapsed + "  " + m_activity;
    // A line that wraps can no longer be erased in place.
    const std::size_t columns = static_cast<std::size_t>(terminalColumns(m_descriptor) - 1);
    if (line.size() > columns) {
        line.resize(columns);
    }
    return line;
}

void TerminalProgress::drawLocked() {
    if (m_finished || std::chrono::steady_clock::now() < m_hiddenUntil) {
        return;
    }
    writeLocked(kEraseLine + composeLine());
    m_shown = true;
}

void TerminalProgress::eraseLocked() {
    if (m_shown) {
        writeLocked(kEraseLine);
        m_shown = false;
    }
}

void TerminalProgress::writeLocked(const std::string& text) const {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(m_descriptor, text.data() + written, text.size() - written);
        if (count <= 0) {
            return;  // a status line is not worth failing a run over
        }
        written += static_cast<std::size_t>(count);
    }
}
