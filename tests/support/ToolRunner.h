#pragma once

// Runs a command-line tool of the project in a scratch directory and collects its exit
// status and output, for end-to-end tests.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kobu_test {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    /// The signal that ended the process, or 0 when it exited (set by `runBoundedTool`).
    int signal = 0;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
/// AddressSanitizer and ThreadSanitizer reserve terabytes of address space for their shadow
/// memory: their builds run tools without an address-space limit.
constexpr bool kAddressSpaceLimits = false;
#else
constexpr bool kAddressSpaceLimits = true;
#endif

/// The limits a tool runs under in `runBoundedTool`.
struct ToolLimits {
    /// Address space in bytes (RLIMIT_AS); 0 for none.
    std::uint64_t addressSpace = kAddressSpaceLimits ? std::uint64_t(2) << 30 : 0;
    /// Wall-clock seconds before the process is stopped with SIGALRM.
    unsigned seconds = 120;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

/// Runs `tool` with `arguments` in `directory`, with `environment` added to the process's
/// environment. Standard output and error are captured in files of that directory.
inline RunResult runTool(const std::filesystem::path& directory, const std::string& tool,
                         const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {}) {
    std::string command = "cd " + shellQuoted(directory.string()) + " && ";
    for (const auto& variable : environment) {
        command += variable.first + "=" + shellQuoted(variable.second) + " ";
    }
    command += shellQuoted(tool);
    for (const auto& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    command += " > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readText(directory / "stdout.txt");
    result.err = readText(directory / "stderr.txt");
    return result;
}

/// Runs `tool` with `arguments` in `directory` like `runTool`, without a shell, under
/// `limits`: a tool that runs too long or tries to take more memory than the limit ends by a
/// signal (or an allocation failure), which the result shows.
inline RunResult runBoundedTool(const std::filesystem::path& directory, const std::string& tool,
                                const std::vector<std::string>& arguments,
                                const ToolLimits& limits = {}) {
    const std::string out = (directory / "stdout.txt").string();
    const std::string err = (directory / "stderr.txt").string();
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(outFile, 1);
        ::dup2(errFile, 2);
        if (limits.addressSpace != 0) {
            const rlimit memory{limits.addressSpace, limits.addressSpace};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        ::alarm(limits.seconds);
        if (::chdir(directory.c_str()) == 0) {
            ::execv(tool.c_str(), argv.data());
        }
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = readText(out);
    result.err = readText(err);
    return result;
}

/// A scratch directory for one test, removed with the object.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("kobu_" + name + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name)) << text;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace kobu_test
