/*
 * Reads a whole input file into a string. It opens the file without blocking, then checks the
 * opened descriptor with fstat, so the file checked is the one read. Folders, fifos, devices and
 * files larger than fitsInMemory allows are refused. Every refusal is logged with the path and
 * what the file was for, and yields nothing.
 */
#include "tools/hxKobuFur/InputFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "geo/Log.h"
#include "geo/MemoryBudget.h"

namespace HX {

namespace {

std::optional<std::string> refuse(const std::string& path, const std::string& what,
                                  const std::string& reason) {
    logError(path + ": the " + what + " " + reason);
    return std::nullopt;
}

// Reads exactly `size` bytes (fewer if the file shrank) from `descriptor`.
bool readBytes(int descriptor, std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t step = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step < 0) {
            return false;
        }
        if (step == 0) {
            break;
        }
        done += static_cast<std::size_t>(step);
    }
    bytes.resize(done);
    return true;
}

}  // namespace

std::optional<std::string> readInputFile(const std::string& path, const std::string& what) {
    // Opening without blocking: a fifo with no writer must not hang the tool.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return refuse(path, what, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    struct stat status {};
    std::optional<std::string> content;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        refuse(path, what, "is not a regular file (a folder, fifo or device)");
    } else if (!fitsInMemory(static_cast<std::uint64_t>(status.st_size))) {
        refuse(path, what, "is larger than the memory available");
    } else {
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        if (readBytes(descriptor, bytes)) {
            content = std::move(bytes);
        } else {
            refuse(path, what, std::string("cannot be read (") + std::strerror(errno) + ")");
        }
    }
    ::close(descriptor);
    return content;
}

}  // namespace HX
