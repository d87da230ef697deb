#pragma once

// Helpers shared by the image tests: the fixture catalogue, a scratch directory, and a capture
// of the process-wide log's messages.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "geo/Log.h"
#include "kobu/Version.h"

namespace HX {
namespace test {

/// The absolute path of an image fixture.
inline std::string imageFixture(const std::string& name) {
    return std::string(KOBU_FIXTURES_DIR) + "/image/" + name;
}

/// A fresh directory under the system's temporary directory, removed with its content.
class ScratchDirectory {
public:
    ScratchDirectory()
        : m_path(boost::filesystem::temp_directory_path() /
                 boost::filesystem::unique_path("kobu-image-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(m_path);
    }
    ~ScratchDirectory() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const boost::filesystem::path& path() const { return m_path; }
    /// `path() / relative` as a string.
    std::string operator/(const std::string& relative) const {
        return (m_path / relative).string();
    }

    /// Copies an image fixture to `relative`, creating directories on the way; returns the copy.
    std::string copyFixture(const std::string& fixture, const std::string& relative) const {
        const boost::filesystem::path target = m_path / relative;
        boost::filesystem::create_directories(target.parent_path());
        boost::filesystem::copy_file(imageFixture(fixture), target,
                                     boost::filesystem::copy_option::overwrite_if_exists);
        return target.string();
    }

private:
    boost::filesystem::path m_path;
};

/// Captures what the process-wide log writes while it lives: the messages of the module
/// "Kobu", without their stamps, split into information and error lines. The log keeps
/// references to the standard streams, so their buffers are swapped.
class LogCapture {
public:
    LogCapture()
        : m_oldOut(std::cout.rdbuf(m_out.rdbuf())), m_oldErr(std::cerr.rdbuf(m_err.rdbuf())) {}
    ~LogCapture() {
        std::cout.rdbuf(m_oldOut);
        std::cerr.rdbuf(m_oldErr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> infos() const { return messages(m_out.str(), ""); }
    std::vector<std::string> errors() const { return messages(m_err.str(), "ERROR "); }

private:
    static std::vector<std::string> messages(const std::string& text, const std::string& level) {
        const std::string marker =
            std::string("] ") + Log::kModule + " " + kobu::kVersion + ": " + level;
        std::vector<std::string> result;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(marker);
            result.push_back(at == std::string::npos ? line : line.substr(at + marker.size()));
        }
        return result;
    }

    std::ostringstream m_out;
    std::ostringstream m_err;
    std::streambuf* m_oldOut;
    std::streambuf* m_oldErr;
};

}  // namespace test
}  // namespace HX
