/*
 * Checks system colour resolution and MulDiv's rounding.
 */
#include "platform/core/Types.h"

#include <gtest/gtest.h>

using namespace vv;

TEST(Colors, SystemColoursResolveAndOrdinaryColoursPassThrough) {
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
    // 2.5 rounds to 3 and -2.5 to -3; 21/4 gives 5 and 100/3 gives 33; a zero divisor gives -1;
    // 100000*100000 exceeds int, so that case passes only if the product is formed wider.
    struct Case {
        int a, b, c, expected;
    } cases[] = {{5, 1, 2, 3},    {-5, 1, 2, -3}, {7, 3, 4, 5},
                 {10, 10, 3, 33}, {1, 1, 0, -1},  {100000, 100000, 100000, 100000}};
    for (auto& t : cases) EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << "*" << t.b << "/" << t.c;
}
