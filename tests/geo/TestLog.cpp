/*
 * Tests a thread-safe logger that writes stamped lines to an output stream, an error stream and an
 * optional append-mode file. Each line has a bracketed 24-character time stamp, a module name with
 * a version, and the message, and error lines add "ERROR ". An observer callback and a quiet flag
 * are checked, along with line-by-line flushing to the file and a single report when the file
 * cannot be opened.
 */
#include "geo/Log.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Matches the ctime-style stamp "Www Mmm dd hh:mm:ss yyyy", where a one-digit day is padded with a
// space.
const std::regex kStamp(
    R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d\d:\d\d:\d\d \d{4}\] )");

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

std::string temporaryPath(const std::string& name) {
    // Names are prefixed so the test files do not collide with other files in the shared temporary
    // directory.
    return ::testing::TempDir() + "kobu_log_" + name;
}

TEST(Log, LinesCarryStampModuleVersionAndGoToTheirStreams) {
    std::ostringstream out, err;
    // std::nullopt means no log file at all.
    HX::Log log(out, err, std::nullopt);
    log.info("hello");
    log.error("broken", "Other");

    const std::regex infoLine(R"(\[.{24}\] Kobu 2\.1\.6: hello)");
    const std::regex errorLine(R"(\[.{24}\] Other 2\.1\.6: ERROR broken)");
    // The whole output must be exactly one line with its newline: info goes to the default module
    // and never to the error stream.
    EXPECT_TRUE(std::regex_match(out.str(), std::regex(R"(\[.{24}\] Kobu 2\.1\.6: hello\n)")));
    EXPECT_TRUE(std::regex_match(lines(err.str()).at(0), errorLine)) << err.str();
    EXPECT_TRUE(std::regex_search(out.str(), kStamp)) << out.str();
    EXPECT_TRUE(std::regex_match(lines(out.str()).at(0), infoLine));
}

TEST(Log, QuietKeepsInformationOffTheScreenOnly) {
    const std::string path = temporaryPath("quiet.log");
    // The file is opened for appending, so leftovers from an earlier run are removed first.
    std::remove(path.c_str());
    std::ostringstream out, err;
    HX::Log log(out, err, path);
    std::vector<std::string> observed;
    log.setObserver(
        [&observed](bool isError, const std::string& module, const std::string& message) {
            // The observer gets the bare module name without a version and is called even while
            // quiet.
            observed.push_back((isError ? "error " : "info ") + module + " " + message);
        });
    // Quiet hides only info lines on the output stream; errors still reach the error stream, and
    // every line still reaches the observer and the file.
    log.setQuiet(true);
    log.info("hidden");
    log.error("shown");
    log.setObserver(nullptr);
    log.info("unobserved");

    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("ERROR shown"), std::string::npos);
    EXPECT_EQ(observed, (std::vector<std::string>{"info Kobu hidden", "error Kobu shown"}));
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    // The three lines are "hidden", "shown" and "unobserved", so quiet mode and a removed observer
    // do not affect the file.
    EXPECT_EQ(lines(content.str()).size(), 3u) << "the log file keeps every line";
}

TEST(Log, FileIsAppendedAndFlushedLineByLine) {
    const std::string path = temporaryPath("append.log");
    {
        std::ofstream seed(path);
        seed << "earlier run\n";
    }
    std::ostringstream out, err;
    HX::Log log(out, err, path);
    log.info("one");
    log.error("two");

    // The file is read while the log is still alive, so each line must already be flushed when it
    // is written.
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    const auto written = lines(content.str());
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], "earlier run");
    // File lines are byte-for-byte the same as the screen lines, stamp included.
    EXPECT_EQ(written[1], lines(out.str()).at(0));
    EXPECT_EQ(written[2], lines(err.str()).at(0));
    std::remove(path.c_str());
}

TEST(Log, UnopenableFileIsReportedOnceByTheLogSystem) {
    const std::string path = temporaryPath("no/such/dir/x.log");
    std::ostringstream out, err;
    HX::Log log(out, err, path);
    log.info("first");
    log.info("second");
    const auto errors = lines(err.str());
    // Two info calls must give only one complaint: a failed open is reported once, under the log
    // system's own module name.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        errors[0],
        std::regex(R"(\[.{24}\] Halcyra Log System 2\.1\.6: ERROR Can't open log file .*x\.log)")))
        << errors[0];
    EXPECT_EQ(lines(out.str()).size(), 2u);
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    std::ostringstream out, err;
    HX::Log log(out, err, std::nullopt);
    constexpr int kThreads = 6;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            // Each thread logs 50 copies of its own letter, so any interleaving would mix letters
            // within a line.
            const std::string message(50, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                log.info(message);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto written = lines(out.str());
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kThreads * kLines));
    // The backreference forces all 50 characters after the prefix to be one letter.
    const std::regex whole(R"(\[.{24}\] Kobu 2\.1\.6: ([a-f])\1{49})");
    for (const auto& line : written) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
    }
}

}  // namespace
