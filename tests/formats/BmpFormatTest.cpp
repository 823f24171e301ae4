// BMP files of every layout users meet, checked pixel by pixel against the
// pattern the fixture generator drew, and the bad files they must refuse.
#include "FixturePattern.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <cctype>

namespace vv {
namespace {

using namespace vv::test;

// One BMP fixture file, with the depth it must load as and the number of pattern colours it was
// drawn with.
struct BmpCase {
    const char* file;
    int bits;    // depth of the bitmap after loading
    int colours; // colours of the pattern (2 for the 1-bit file)
};

class BmpVariants : public ::testing::TestWithParam<BmpCase> {};

// The size is asserted first so the pixel loop never reads outside the bitmap. Asserting each
// pixel stops at the first wrong one and reports where it is.
TEST_P(BmpVariants, DecodeToThePattern) {
    const BmpCase& c = GetParam();
    TBitmap bitmap;
    bitmap.LoadFromFile(DataFile(c.file));
    ASSERT_EQ(bitmap.Width(), PatternWidth);
    ASSERT_EQ(bitmap.Height(), PatternHeight);
    EXPECT_EQ(bitmap.BitsPerPixel(), c.bits);
    for (int y = 0; y < PatternHeight; ++y)
        for (int x = 0; x < PatternWidth; ++x)
            ASSERT_EQ(bitmap.Pixel(x, y), PatternColor(x, y, c.colours)) << "at " << x << "," << y;
}

// The 16-bit layouts widen to 24 bits when loaded, while the 32-bit files stay at 32.
INSTANTIATE_TEST_SUITE_P(Layouts, BmpVariants,
                         ::testing::Values(BmpCase{"pal1.bmp", 1, 2}, BmpCase{"pal4.bmp", 4, 4},
                                           BmpCase{"pal8.bmp", 8, 4}, BmpCase{"pal8-short-table.bmp", 8, 4},
                                           BmpCase{"pal8-topdown.bmp", 8, 4}, BmpCase{"rle8.bmp", 8, 4},
                                           BmpCase{"rle4.bmp", 4, 4}, BmpCase{"rgb16-555.bmp", 24, 4},
                                           BmpCase{"bitfields16-565.bmp", 24, 4}, BmpCase{"rgb24.bmp", 24, 4},
                                           BmpCase{"rgb24-topdown.bmp", 24, 4}, BmpCase{"rgb24-v4.bmp", 24, 4},
                                           BmpCase{"rgb32.bmp", 32, 4}, BmpCase{"bitfields32-v5.bmp", 32, 4},
                                           BmpCase{"os2-core8.bmp", 8, 4}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_'; for example, pal8-short-table.bmp
                             // becomes pal8_short_table_bmp.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A file whose colour table stops short still yields a full 256-entry palette: entry 3 still holds
// white from the file, and entry 4 onwards is zero.
TEST(BmpFormat, ShortColourTableLeavesTheRestBlack) {
    TBitmap bitmap;
    bitmap.LoadFromFile(DataFile("pal8-short-table.bmp"));
    ASSERT_EQ(bitmap.PaletteEntries().size(), 256u);
    EXPECT_EQ(bitmap.PaletteEntries()[3], (TRGBQuad{255, 255, 255, 0}));
    EXPECT_EQ(bitmap.PaletteEntries()[4], (TRGBQuad{0, 0, 0, 0}));
}

TEST(BmpFormat, BadFilesFailWithAClearMessage) {
    struct Bad {
        const char* file;
        bool readError; // a short file, else an invalid one
    };
    for (const Bad& bad : {Bad{"truncated.bmp", true}, Bad{"truncated-rle8.bmp", true}, Bad{"bad-header.bmp", false},
                           Bad{"huge-rle8.bmp", false}, Bad{"blocks.jpg", false}}) {
        TBitmap bitmap;
        // Each bad file must throw one of the two exceptions with its fixed message, and the flag
        // says which one.
        try {
            bitmap.LoadFromFile(DataFile(bad.file));
            ADD_FAILURE() << bad.file << " loaded";
        } catch (const EReadError& e) {
            EXPECT_TRUE(bad.readError) << bad.file << ": " << e.what();
            EXPECT_STREQ(e.what(), "Stream read error");
        } catch (const EInvalidGraphic& e) {
            EXPECT_FALSE(bad.readError) << bad.file << ": " << e.what();
            EXPECT_STREQ(e.what(), "Bitmap image is not valid");
        }
        // Whichever exception was thrown, the failed load must leave the bitmap empty.
        EXPECT_TRUE(bitmap.Empty()) << bad.file;
    }
}

} // namespace
} // namespace vv
