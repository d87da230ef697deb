// A cloud being written when the process is stopped by a signal, or runs into the file-size
// limit, leaves nothing beside its target. Each case runs in a child process, since the
// signal ends it.
#include "ptc/TemporaryFileCleanup.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ptc/PtcApi.h"

namespace {

namespace fs = boost::filesystem;

constexpr int kPoints = 200000;  // about 5.6 MB: several buffer flushes

class TemporaryFileCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / fs::unique_path("kobu-cleanup-%%%%%%%%");
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::size_t filesInDirectory() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    // Forks a child that runs `prepare`, writes up to `kPoints` points to "cloud.ply" (stopping
    // at the first failure), then exits with what `then(cloud, written)` returns. Returns the
    // child's wait status.
    template <typename Prepare, typename Then>
    int writeInChild(Prepare prepare, Then then) const {
        const std::string target = (m_dir / "cloud.ply").string();
        const pid_t child = ::fork();
        if (child == 0) {
            prepare();
            PtcPointCloud cloud = PtcCreatePointCloudFile(target.c_str(), 0, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr);
            float point[3] = {1, 2, 3};
            float normal[3] = {0, 0, 1};
            int written = 0;
            while (cloud && written < kPoints &&
                   PtcWriteDataPoint(cloud, point, normal, 1.0f, nullptr)) {
                ++written;
            }
            ::_exit(then(cloud, written));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    fs::path m_dir;
};

TEST_F(TemporaryFileCleanup, StopSignalsRemoveThePartialFile) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const int status = writeInChild([] {},
                                        [signal](PtcPointCloud cloud, int written) {
                                            if (!cloud || written != kPoints) {
                                                return 1;
                                            }
                                            std::raise(signal);
                                            return 2;  // not reached: the signal ends the process
                                        });
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal) << ", exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal) << "the signal still ends the process";
        EXPECT_EQ(filesInDirectory(), 0u) << strsignal(signal);
    }
}

TEST_F(TemporaryFileCleanup, TheFileSizeLimitIsAWriteError) {
    const auto limitFileSize = [] {
        const rlimit size{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &size);
    };
    const int status = writeInChild(limitFileSize, [](PtcPointCloud cloud, int written) {
        const bool reported = std::strstr(PtcLastError(), "File too large") != nullptr;
        PtcFinishPointCloudFile(cloud);
        return written < kPoints && reported ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write failed with EFBIG and said so";
    EXPECT_EQ(filesInDirectory(), 0u);
}

}  // namespace
