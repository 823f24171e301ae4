/*
 * Checks the byte streams: a growable memory stream that zero-fills gaps, fails short reads with
 * EReadError and resizes while keeping its leading bytes, and a read-only stream that reads a
 * caller's buffer in place.
 */
#include "platform/core/Streams.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vv;

// Writing at position 3 of an empty stream extends it to 4 bytes, and bytes 0 to 2, never written,
// read as zero.
TEST(MemoryStream, WritesPastTheEndGrowAndZeroTheGap) {
    TMemoryStream s;
    s.SetPosition(3);
    s.WriteByte(7);
    ASSERT_EQ(s.Size(), 4);
    EXPECT_EQ(s.Memory()[0], 0);
    EXPECT_EQ(s.Memory()[3], 7);
}

// One byte is stored but two are requested, so ReadBuffer must throw rather than return a partial
// read.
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

TEST(MemoryStream, SizeForOverwriteKeepsTheBytesBeforeAndClampsThePosition) {
    TMemoryStream s;
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    s.WriteBuffer(bytes, sizeof bytes);
    const struct {
        std::size_t size;
        std::int64_t position; // after the change
    } steps[] = {{100000, 5}, {2, 2}, {0, 0}};
    // Growing to 100000 leaves the position at 5, while shrinking to 2 and then 0 pulls it back to
    // the new end; each time the kept prefix still holds the original bytes.
    for (const auto& step : steps) {
        s.SetSizeForOverwrite(step.size);
        EXPECT_EQ(s.Size(), static_cast<std::int64_t>(step.size));
        EXPECT_EQ(s.Position(), step.position);
        for (std::size_t i = 0; i < std::min<std::size_t>(step.size, sizeof bytes); ++i)
            EXPECT_EQ(s.Memory()[i], bytes[i]) << "size " << step.size << ", byte " << i;
    }
}

// Memory must return the caller's own pointer, so the stream reads the bytes in place and they
// must outlive it.
TEST(ReadOnlyMemoryStream, ShowsItsBytesSizeAndPosition) {
    const std::uint8_t bytes[] = {9, 8, 7};
    TReadOnlyMemoryStream s(bytes, sizeof bytes);
    s.SetPosition(2);
    EXPECT_EQ(s.Memory(), bytes);
    EXPECT_EQ(s.DataSize(), sizeof bytes);
    EXPECT_EQ(s.DataPosition(), 2u);
    EXPECT_EQ(s.ReadByte(), 7);
    EXPECT_EQ(s.DataPosition(), 3u);
}
