#include "platform/core/Streams.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace vv;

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
