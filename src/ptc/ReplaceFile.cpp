/*
 * Replaces a file by writing the whole buffer to a unique temporary beside it, made by mkstemp,
 * and renaming that over path. The umask is read by setting it and restoring it at once, so a mask
 * of 022 gives 0644. Any failure removes the temporary and returns a message naming path.
 */
#include "ptc/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace ptc {

std::string replaceFile(const std::string& path, const void* data, std::size_t size) {
    std::string temporary = path + ".partial-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        return "cannot create a file beside " + path + ": " + std::strerror(errno);
    }
    // mkstemp makes the file private; the result gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(descriptor, bytes + written, size - written);
        // A return of 0 or -1 stops the loop; the shortfall is detected below through written <
        // size.
        if (count <= 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // errno is saved before close can overwrite it, so a short write reports its own cause.
    const int writeError = errno;
    const bool closed = ::close(descriptor) == 0;
    if (written < size || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // A short write reports the saved write errno; otherwise the cause is the close or rename
        // errno.
        const std::string reason = std::strerror(written < size ? writeError : errno);
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + reason;
    }
    return "";
}

}  // namespace ptc
