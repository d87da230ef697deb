// The exporter's progress line: shown on an interactive terminal (a pseudo-terminal here),
// never in redirected output or in the log file.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SphereGroom.h"
#include "ToolRunner.h"

namespace {

constexpr const char* kEraseLine = "\r\033[K";

struct TerminalRun {
    int status = -1;
    std::string output;  // everything the terminal received
};

// Runs the exporter with `arguments` in `directory` on a pseudo-terminal.
TerminalRun runOnTerminal(const std::string& directory, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {KOBU_HXKOBUGENPTC};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    TerminalRun run;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }
    if (child == 0) {
        if (::chdir(directory.c_str()) == 0) {
            ::setenv("TERM", "xterm", 1);
            ::execv(argv[0], argv.data());
        }
        std::_Exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(terminal, buffer, sizeof(buffer));
        if (count > 0) {
            run.output.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed its side
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class GenPtcProgress : public ::testing::Test {
protected:
    GenPtcProgress() : m_scratch("genptc_progress") {
        EXPECT_TRUE(kobu_test::writeSphereGroom(m_scratch.file("groom.fur")));
    }

    kobu_test::ScratchDirectory m_scratch;
};

TEST_F(GenPtcProgress, ShownOnATerminalAndErasedWhenDone) {
    const TerminalRun run = runOnTerminal(m_scratch.path().string(), {"groom.fur", "cloud.ply"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("/4 nodes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("grow1 (grow)"), std::string::npos) << run.output;
    // A log line printed while the progress line is shown starts on an erased line.
    const std::size_t wrote = run.output.find("Wrote ");
    ASSERT_NE(wrote, std::string::npos) << run.output;
    const std::size_t lineStart = run.output.rfind("[", wrote);
    ASSERT_GE(lineStart, std::strlen(kEraseLine));
    EXPECT_EQ(run.output.substr(lineStart - std::strlen(kEraseLine), std::strlen(kEraseLine)),
              kEraseLine)
        << run.output;
    // The ticker may redraw the line after the last log line (a slow build takes longer than a
    // tick to finish up), so what matters is that its last drawing is erased.
    const std::size_t lastDrawn = run.output.rfind("nodes");
    EXPECT_NE(run.output.find(kEraseLine, lastDrawn), std::string::npos)
        << "the line is gone at the end";
}

TEST_F(GenPtcProgress, AbsentWhenQuietOrRedirected) {
    const TerminalRun quiet =
        runOnTerminal(m_scratch.path().string(), {"--quiet", "groom.fur", "quiet.ply"});
    ASSERT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "");

    const std::string log = m_scratch.file("run.log");
    const auto redirected =
        kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC, {"groom.fur", "cloud.ply"},
                           {{"HALCYRA_LOG_FILE", log}, {"TERM", "xterm"}});
    ASSERT_EQ(redirected.status, 0) << redirected.err;
    const std::string logged = kobu_test::readText(log);
    EXPECT_NE(logged.find("Wrote "), std::string::npos);
    for (const std::string& text : {redirected.out, redirected.err, logged}) {
        EXPECT_EQ(text.find("nodes"), std::string::npos) << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    }
}

}  // namespace
