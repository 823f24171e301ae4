// Large reads of a file stream, which go in pieces on the worker pool: the
// bytes, the count and the position as one read gives them, and a pipe,
// which cannot be read at an offset.
#include "TempDir.h"
#include "platform/core/Streams.h"
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vv {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

class FileReadingTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { TWorkerPool::SetSharedWorkers(GetParam()); }
    void TearDown() override { TWorkerPool::SetSharedWorkers(0); }
    std::string PathOf(const char* name) const { return (dir.path / name).string(); }
    test::TTempDir dir;
};

TEST_P(FileReadingTest, ALargeReadGivesTheBytesCountAndPositionOfOneRead) {
    // Odd sizes, so that the pieces do not end on page boundaries.
    const std::vector<std::uint8_t> content = Pattern((std::size_t(13) << 20) + 4321);
    const std::string path = PathOf("large.bin");
    {
        TFileStream file(path, TFileMode::fmCreate);
        file.WriteBuffer(content.data(), content.size());
    }
    TFileStream file(path, TFileMode::fmOpenRead);
    constexpr std::int64_t start = 777;
    file.SetPosition(start);
    const std::size_t wanted = (std::size_t(9) << 20) + 99;
    std::vector<std::uint8_t> read(wanted);
    ASSERT_EQ(file.Read(read.data(), wanted), wanted);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), content.begin() + start));
    EXPECT_EQ(file.Position(), start + std::int64_t(wanted));

    // Asking past the end reads what is left and stops at the end.
    std::vector<std::uint8_t> rest(content.size());
    const std::size_t left = content.size() - std::size_t(file.Position());
    ASSERT_EQ(file.Read(rest.data(), rest.size()), left);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + std::ptrdiff_t(left), content.end() - std::ptrdiff_t(left)));
    EXPECT_EQ(file.Position(), std::int64_t(content.size()));
}

TEST_P(FileReadingTest, APipeIsReadInOrder) {
    const std::string path = PathOf("pipe");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::vector<std::uint8_t> content = Pattern(std::size_t(6) << 20);
    // A reader that gives up early must fail the test, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        const int handle = ::open(path.c_str(), O_WRONLY);
        std::size_t done = 0;
        while (handle >= 0 && done < content.size()) {
            const ssize_t n = ::write(handle, content.data() + done, content.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        if (handle >= 0) ::close(handle);
    });
    std::vector<std::uint8_t> read(content.size());
    std::size_t got = 0;
    {
        TFileStream pipe(path, TFileMode::fmOpenRead);
        got = pipe.Read(read.data(), read.size());
    }
    writer.join();
    EXPECT_EQ(got, content.size());
    EXPECT_EQ(read, content);
}

INSTANTIATE_TEST_SUITE_P(Workers, FileReadingTest, ::testing::Values(1, 2, 3));

} // namespace
} // namespace vv
