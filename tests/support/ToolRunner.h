#pragma once

// Runs a command-line tool of the project in a scratch directory and collects its exit
// status and output, for end-to-end tests.

#include <sys/wait.h>
#include <unistd.h>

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
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }

private:
    std::filesystem::path m_path;
};

}  // namespace kobu_test
