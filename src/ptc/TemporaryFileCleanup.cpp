/*
 * Keeps a fixed array of path slots that a signal handler can scan without locks. add claims a
 * Free slot by compare-exchange, copies the path, and only then marks the slot Ready; remove sets
 * it back to Free. The handler unlinks each Ready path, restores the default action and re-raises
 * the signal. Handlers are installed once, on the first add.
 */
#include "ptc/TemporaryFileCleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace ptc {

namespace {

// Claimed marks a slot whose path is still being copied, so the handler never reads half a path.
enum SlotState : int { Free = 0, Claimed = 1, Ready = 2 };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

Slot g_slots[TemporaryFileCleanup::kSlots];

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void removeTemporariesAndStop(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.state.load() == Ready) {
            ::unlink(slot.path);
        }
    }
    // Resetting to the default action before raising makes the re-raised signal stop the process
    // instead of re-entering this handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Installs a handler for `signal` unless someone else already handles or ignores it.
void installIfDefault(int signal, void (*handler)(int)) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Blocks the other stop signals while the handler runs, so it does not run twice at once.
    for (const int blocked : kStopSignals) {
        sigaddset(&action.sa_mask, blocked);
    }
    ::sigaction(signal, &action, nullptr);
}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kStopSignals) {
            installIfDefault(signal, removeTemporariesAndStop);
        }
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending
        // the process.
        installIfDefault(SIGXFSZ, SIG_IGN);
    });
}

}  // namespace

int TemporaryFileCleanup::add(const std::string& path) {
    // The copy needs room for the path plus its terminating zero.
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    installHandlers();
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (g_slots[i].state.compare_exchange_strong(expected, Claimed)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(Ready);
            return i;
        }
    }
    return -1;
}

void TemporaryFileCleanup::remove(int slot) {
    if (slot >= 0 && slot < kSlots) {
        g_slots[slot].state.store(Free);
    }
}

}  // namespace ptc
