#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vv;

namespace {
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char pattern[] = "/tmp/vv-streams-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};
} // namespace

TEST(MemoryStream, WritesPastTheEndGrowAndZeroTheGap) {
    TMemoryStream s;
    s.SetPosition(3);
    s.WriteByte(7);
    ASSERT_EQ(s.Size(), 4);
    EXPECT_EQ(s.Memory()[0], 0);
    EXPECT_EQ(s.Memory()[3], 7);
}

TEST(MemoryStream, ShortReadFailsWithTheStreamReadError) {
    TMemoryStream s;
    s.WriteByte(1);
    s.SetPosition(0);
    std::uint8_t buffer[2];
    try {
        s.ReadBuffer(buffer, 2);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST(AtomicSave, ReplacesTheFileOnlyWhenTheWholeContentWasBuilt) {
    TempDir dir;
    auto file = dir.path / "a.gif";
    std::ofstream(file) << "old";
    EXPECT_THROW(SaveToFileAtomically(file, [](TStream& s) {
                     s.WriteBuffer("new", 3);
                     throw EAbort();
                 }),
                 EAbort);
    EXPECT_EQ(ReadFile(file), "old");
    SaveToFileAtomically(file, [](TStream& s) { s.WriteBuffer("new", 3); });
    EXPECT_EQ(ReadFile(file), "new");
    // No temporary files stay behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(AtomicSave, AMissingFolderFailsWithAClearMessage) {
    try {
        SaveToFileAtomically("/nonexistent-folder/x.gif", [](TStream& s) { s.WriteByte(1); });
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/x.gif"), std::string::npos);
    }
}
