// DrawBitmapKeyed: stretched copies that leave the target where the source
// has the key colour.
#include "player/core/KeyedDraw.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

// A 2 x 2 source: red, green / blue, white (bottom-left is blue).
std::unique_ptr<TBitmap> Source() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Allocate(2, 2, 32);
    bitmap->SetPixel(0, 0, clRed);
    bitmap->SetPixel(1, 0, clLime);
    bitmap->SetPixel(0, 1, clBlue);
    bitmap->SetPixel(1, 1, clWhite);
    return bitmap;
}

std::vector<TColor> Pixels(const TBitmap& bitmap) {
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.Pixel(x, y));
    return pixels;
}

TEST(DrawBitmapKeyed, KeyNoneOrAbsentKeyIsAPlainStretchedCopy) {
    for (TColor key : {clNone, clYellow}) {
        TBitmap target;
        target.Allocate(4, 4, 32);
        auto source = Source();
        DrawBitmapKeyed(target.Canvas(), Rect(0, 0, 4, 4), *source, Rect(0, 0, 0, 0), key);
        EXPECT_EQ(Pixels(target),
                  (std::vector<TColor>{clRed, clRed, clLime, clLime, clRed, clRed, clLime, clLime, clBlue, clBlue,
                                       clWhite, clWhite, clBlue, clBlue, clWhite, clWhite}));
    }
}

TEST(DrawBitmapKeyed, KeyedPixelsLeaveTheTarget) {
    struct Case {
        const char* Name;
        TColor Key;
        bool Monochrome;
        std::vector<TColor> Expected;
    } cases[] = {
        {"explicit key", clLime, false, {clRed, clBlack, clBlue, clWhite}},
        {"system colour key", clWindow, false, {clRed, clLime, clBlue, clBlack}},
        {"bottom-left pixel", clDefault, false, {clRed, clLime, clBlack, clWhite}},
        {"monochrome keys white", clRed, true, {clRed, clLime, clBlue, clBlack}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap target;
        target.Allocate(2, 2, 32);
        auto source = Source();
        source->SetMonochrome(c.Monochrome);
        DrawBitmapKeyed(target.Canvas(), Rect(0, 0, 0, 0), *source, Rect(0, 0, 2, 2), c.Key);
        EXPECT_EQ(Pixels(target), c.Expected);
    }
}

TEST(DrawBitmapKeyed, SourceRectangleAndClippedDestination) {
    TBitmap target;
    target.Allocate(3, 3, 32);
    auto source = Source();
    // The right column of the source, stretched to 2 x 4 at (2, -1): only x = 2, y 0..2 land.
    DrawBitmapKeyed(target.Canvas(), Rect(2, -1, 4, 3), *source, Rect(1, 0, 2, 2), clNone);
    EXPECT_EQ(Pixels(target),
              (std::vector<TColor>{clBlack, clBlack, clLime, clBlack, clBlack, clWhite, clBlack, clBlack, clWhite}));

    // A source rectangle reaching above and right of the bitmap leaves the
    // target alone there.
    TBitmap beyond;
    beyond.Allocate(3, 3, 32);
    DrawBitmapKeyed(beyond.Canvas(), Rect(0, 0, 2, 3), *source, Rect(1, -1, 3, 2), clNone);
    EXPECT_EQ(Pixels(beyond),
              (std::vector<TColor>{clBlack, clBlack, clBlack, clLime, clBlack, clBlack, clWhite, clBlack, clBlack}));
}

TEST(DrawBitmapKeyed, KeepsTheBitmapsChangeHandlerAndUnlocksItsCanvas) {
    TBitmap target;
    target.Allocate(2, 2, 32);
    auto source = Source();
    int changes = 0;
    source->OnChange = [&](TGraphic&) { ++changes; };
    DrawBitmapKeyed(target.Canvas(), Rect(0, 0, 2, 2), *source, Rect(0, 0, 2, 2), clLime);
    ASSERT_TRUE(source->OnChange);
    source->Changed();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(source->Canvas().LockCount(), 0);
}

} // namespace
} // namespace vv
