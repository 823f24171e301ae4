// Icons, JPEG and PNG pictures: the pixels they decode to, their
// transparency, their progress reports, and the bad files they refuse.
#include "FixturePattern.h"
#include "formats/IconImage.h"
#include "formats/JpegImage.h"
#include "formats/PngImage.h"
#include "platform/core/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vv {
namespace {

using namespace vv::test;

// A default picture of type T is built and the named data file loaded into it. Any load error
// reaches the calling test.
template <class T> std::unique_ptr<T> Load(const char* file) {
    auto picture = std::make_unique<T>();
    picture->LoadFromFile(DataFile(file));
    return picture;
}

// Each channel is compared on its own. With tolerance 24, RGB(200,0,0) matches RGB(180,20,10)
// because the differences 20, 20 and 10 are all at most 24.
bool Near(TColor a, TColor b, int tolerance) {
    return std::abs(int(GetRValue(a)) - GetRValue(b)) <= tolerance &&
           std::abs(int(GetGValue(a)) - GetGValue(b)) <= tolerance &&
           std::abs(int(GetBValue(a)) - GetBValue(b)) <= tolerance;
}

// Checks every pixel against the pattern; pixels of the see-through colour
// must be transparent and all others opaque.
void ExpectPattern(const TRasterPicture& picture, TColor seeThrough = clNone) {
    // ASSERT in a void helper returns from the helper only, so a size mismatch skips the pixel
    // loop instead of reading out of range.
    ASSERT_EQ(picture.Width(), PatternWidth);
    ASSERT_EQ(picture.Height(), PatternHeight);
    // Passing clNone hides no colour, so the picture must then report no transparency at all.
    EXPECT_EQ(picture.Transparent(), seeThrough != clNone);
    for (int y = 0; y < PatternHeight; ++y)
        for (int x = 0; x < PatternWidth; ++x) {
            const TColor expected = PatternColor(x, y);
            const bool hidden = expected == seeThrough;
            EXPECT_EQ(picture.IsTransparentPixel(x, y), hidden) << "at " << x << "," << y;
            // Colours under hidden pixels are not checked; only their transparency is.
            if (!hidden) {
                EXPECT_EQ(picture.Image().Pixel(x, y), expected) << "at " << x << "," << y;
            }
        }
}

// The file holds several images. The chosen one must be 8 bits deep and show the pattern, with its
// blue pixels hidden by the AND mask.
TEST(IconFormat, TheLargestDeepestImageIsChosenWithItsAndMask) {
    auto icon = Load<TIcon>("three-sizes.ico");
    EXPECT_EQ(icon->Image().BitsPerPixel(), 8);
    ExpectPattern(*icon, RGB(0, 0, 255));
}

TEST(IconFormat, AlphaChannelMakesPixelsTransparent) { ExpectPattern(*Load<TIcon>("alpha32.ico"), RGB(0, 0, 255)); }

// The 12 by 12 PNG-compressed image must be red in columns 0 to 5 and transparent in columns 6 to
// 11.
TEST(IconFormat, PngCompressedImagesAreDecoded) {
    auto icon = Load<TIcon>("with-png.ico");
    ASSERT_EQ(icon->Width(), 12);
    ASSERT_EQ(icon->Height(), 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(icon->IsTransparentPixel(x, y), x >= 6) << x << "," << y;
            if (x < 6) {
                EXPECT_EQ(icon->Image().Pixel(x, y), RGB(255, 0, 0));
            }
        }
}

TEST(IconFormat, TransparentPicturesDrawOverTheCanvasAndRefuseABitmapCopy) {
    auto icon = Load<TIcon>("three-sizes.ico");
    TBitmap bitmap;
    // Copying a transparent icon into a bitmap throws EConvertError.
    EXPECT_THROW(bitmap.Assign(icon.get()), EConvertError);

    // The bitmap is filled with fuchsia before drawing. Pixels under the icon's hidden blue must
    // stay fuchsia, and all others take the pattern colour.
    bitmap.Allocate(PatternWidth, PatternHeight, 24);
    bitmap.Canvas().BrushColor = clFuchsia;
    bitmap.Canvas().FillRect(TRect{0, 0, PatternWidth, PatternHeight});
    bitmap.Canvas().Draw(0, 0, *icon);
    for (int y = 0; y < PatternHeight; ++y)
        for (int x = 0; x < PatternWidth; ++x) {
            const TColor expected = PatternColor(x, y) == RGB(0, 0, 255) ? clFuchsia : PatternColor(x, y);
            EXPECT_EQ(bitmap.Pixel(x, y), expected) << x << "," << y;
        }
}

TEST(PngFormat, OpaqueVariantsDecodeToThePattern) {
    // RGB, 16-bit RGB and palette files must all give the same opaque pattern. The trace names the
    // file in any failure.
    for (const char* file : {"pattern-rgb.png", "pattern-rgb16.png", "pattern-palette.png"}) {
        SCOPED_TRACE(file);
        ExpectPattern(*Load<TPNGImage>(file));
    }
    // The palette file keeps 8 bits per pixel, while plain RGB decodes to 24.
    EXPECT_EQ(Load<TPNGImage>("pattern-palette.png")->Image().BitsPerPixel(), 8);
    EXPECT_EQ(Load<TPNGImage>("pattern-rgb.png")->Image().BitsPerPixel(), 24);
}

TEST(PngFormat, GrayPicturesKeepTheirLevels) {
    auto png = Load<TPNGImage>("pattern-gray.png");
    ASSERT_EQ(png->Width(), PatternWidth);
    for (int y = 0; y < PatternHeight; ++y)
        for (int x = 0; x < PatternWidth; ++x) {
            const TColor c = png->Image().Pixel(x, y);
            // Every decoded pixel must be a gray, with equal red, green and blue.
            EXPECT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c));
            // white stays white, and pixels of one pattern colour share one gray
            if (PatternColor(x, y) == clWhite) {
                EXPECT_EQ(c, clWhite);
            }
            // Each pixel is paired with the one two columns left and one row down, and the two
            // must hold the same gray.
            if (x >= 2 && y + 1 < PatternHeight) {
                EXPECT_EQ(c, png->Image().Pixel(x - 2, y + 1));
            }
        }
}

TEST(PngFormat, AlphaBecomesTransparency) {
    auto png = Load<TPNGImage>("pattern-alpha.png");
    ExpectPattern(*png, RGB(0, 0, 255));
    TBitmap bitmap;
    EXPECT_THROW(bitmap.Assign(png.get()), EConvertError);
}

// An opaque palette PNG copies into a bitmap that keeps its 8-bit depth. The pixel at (4,1) is one
// sample of the pattern.
TEST(PngFormat, OpaquePicturesCopyIntoABitmap) {
    auto png = Load<TPNGImage>("pattern-palette.png");
    TBitmap bitmap;
    bitmap.Assign(png.get());
    ASSERT_EQ(bitmap.BitsPerPixel(), 8);
    EXPECT_EQ(bitmap.Pixel(4, 1), PatternColor(4, 1));
}

TEST(JpegFormat, ColourGrayAndCmykFilesDecode) {
    struct Case {
        const char* file;
        bool gray;
    };
    // All four files must decode to a 64 by 16 image. Gray decodes to 8 bits per pixel, and the
    // others, CMYK included, decode to 24.
    for (const Case& c : {Case{"blocks.jpg", false}, Case{"blocks-progressive.jpg", false},
                          Case{"blocks-cmyk.jpg", false}, Case{"blocks-gray.jpg", true}}) {
        SCOPED_TRACE(c.file);
        auto jpeg = Load<TJPEGImage>(c.file);
        ASSERT_EQ(jpeg->Width(), 64);
        ASSERT_EQ(jpeg->Height(), 16);
        EXPECT_FALSE(jpeg->Transparent());
        EXPECT_EQ(jpeg->Image().BitsPerPixel(), c.gray ? 8 : 24);
        for (int block = 0; block < 4; ++block) {
            // The sample is the centre of each 16-pixel block, at x = 8, 24, 40, 56 and y = 8,
            // away from the block edges.
            const TColor got = jpeg->Image().Pixel(block * 16 + 8, 8);
            if (c.gray) {
                EXPECT_TRUE(GetRValue(got) == GetGValue(got) && GetGValue(got) == GetBValue(got));
            } else {
                // A tolerance of 24 per channel allows for JPEG's lossy rounding.
                EXPECT_TRUE(Near(got, PatternColors[block], 24)) << "block " << block << " got " << std::hex << got;
            }
        }
        if (c.gray) {
            // In the gray file, the fourth block, sampled at x = 56, must come out within 8 levels
            // of white.
            EXPECT_TRUE(Near(jpeg->Image().Pixel(56, 8), clWhite, 8));
        }
    }
}

TEST(JpegFormat, DecodingReportsProgressFromStartToEnd) {
    TJPEGImage jpeg;
    std::vector<std::pair<TProgressStage, int>> reports;
    jpeg.OnProgress = [&](TGraphic&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                          const std::string&) { reports.emplace_back(stage, percent); };
    jpeg.LoadFromFile(DataFile("blocks.jpg"));
    // At least three reports are needed: a starting 0 first, a running 100 just before the last,
    // and an ending 100 last.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), std::make_pair(TProgressStage::psStarting, 0));
    EXPECT_EQ(reports[reports.size() - 2], std::make_pair(TProgressStage::psRunning, 100));
    EXPECT_EQ(reports.back(), std::make_pair(TProgressStage::psEnding, 100));
}

TEST(JpegFormat, ACancelFromTheProgressHandlerUnwindsCleanly) {
    TJPEGImage jpeg;
    jpeg.OnProgress = [](TGraphic&, TProgressStage stage, std::uint8_t, bool, const TRect&, const std::string&) {
        // Throwing on a running report abandons the decode. EAbort leaves LoadFromFile unchanged,
        // and the picture stays empty.
        if (stage == TProgressStage::psRunning) throw EAbort();
    };
    EXPECT_THROW(jpeg.LoadFromFile(DataFile("blocks.jpg")), EAbort);
    EXPECT_TRUE(jpeg.Empty());
}

// The file's scan data stops early, yet it loads at full 64 by 64 size. The top-left block keeps
// its colour, and row 60 comes out mid-gray, RGB(128,128,128).
TEST(JpegFormat, DataEndingInTheScanIsPaddedNotRefused) {
    auto jpeg = Load<TJPEGImage>("truncated-scan.jpg");
    ASSERT_EQ(jpeg->Width(), 64);
    ASSERT_EQ(jpeg->Height(), 64);
    EXPECT_TRUE(Near(jpeg->Image().Pixel(8, 8), PatternColors[0], 24));
    EXPECT_EQ(jpeg->Image().Pixel(8, 60), RGB(128, 128, 128));
}

// Every bad file fails with the format's clear message and leaves the
// picture as it was.
TEST(RasterFormats, BadFilesFailWithoutChangingThePicture) {
    // Each case pairs a picture factory, a file, and the prefix its error message must start with.
    struct Bad {
        std::function<std::unique_ptr<TRasterPicture>()> create;
        const char* file;
        const char* messageStart;
    };
    const auto icon = [] { return std::make_unique<TIcon>(); };
    const auto png = [] { return std::make_unique<TPNGImage>(); };
    const auto jpeg = [] { return std::make_unique<TJPEGImage>(); };
    for (const Bad& bad :
         {Bad{icon, "truncated.ico", "Icon image is not valid"}, Bad{icon, "bad-offset.ico", "Icon image is not valid"},
          Bad{icon, "rgb24.bmp", "Icon image is not valid"}, Bad{png, "truncated.png", "PNG error: "},
          Bad{png, "bad-crc.png", "PNG error: "}, Bad{png, "blocks.jpg", "PNG error: "},
          Bad{jpeg, "truncated-header.jpg", "JPEG error: "},
          Bad{jpeg, "not-a-jpeg.jpg", "JPEG error: Not a JPEG file"}}) {
        SCOPED_TRACE(bad.file);
        auto picture = bad.create();
        try {
            picture->LoadFromFile(DataFile(bad.file));
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            // rfind from position 0 can only match at the start, so a result of 0 means the
            // message begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind(bad.messageStart, 0), 0u) << e.what();
        }
        // Each picture was fresh, so being empty after the failure shows no partial image was
        // kept.
        EXPECT_TRUE(picture->Empty());
    }
}

// A loaded PNG saved again must match its source file byte for byte.
TEST(RasterFormats, SavingWritesTheLoadedBytesBack) {
    auto png = Load<TPNGImage>("pattern-alpha.png");
    TMemoryStream saved, original;
    png->SaveToStream(saved);
    original.LoadFromFile(DataFile("pattern-alpha.png"));
    // The sizes are checked first so that std::equal never reads past the end of original.
    ASSERT_EQ(saved.DataSize(), original.DataSize());
    EXPECT_TRUE(std::equal(saved.Memory(), saved.Memory() + saved.DataSize(), original.Memory()));
}

} // namespace
} // namespace vv
