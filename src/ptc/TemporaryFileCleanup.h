#pragma once

#include <string>

namespace ptc {

/// Removes temporary files when the process is stopped by a signal, so that a run killed by
/// the farm (SIGTERM), interrupted by a user (SIGINT) or hung up (SIGHUP) leaves no partial
/// file beside its output. It also makes writes past the file-size limit fail as ordinary
/// write errors (EFBIG) instead of killing the process with SIGXFSZ, so that the writer can
/// clean up and report.
///
/// Handlers are installed on the first `add` and only for signals still at their default
/// disposition: a host that handles these signals itself keeps its handlers. The signal is
/// re-raised with the default action after the files are removed, so the exit status still
/// says what stopped the process. `add` and `remove` are thread-safe; the handler is
/// async-signal-safe.
class TemporaryFileCleanup {
public:
    /// The most temporary files registered at once.
    static constexpr int kSlots = 16;

    /// Registers `path` for removal on a signal; returns its slot, or -1 when every slot is
    /// taken or the path is too long (the file is then only removed by its owner).
    static int add(const std::string& path);
    /// Forgets the slot returned by `add` (the owner removed or renamed the file). -1 is a no-op.
    static void remove(int slot);
};

}  // namespace ptc
