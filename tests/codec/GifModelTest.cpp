// The model: colour helpers, shared records, property setters and their notifications.
#include "GifTestSupport.h"

#include "colour/ColourReduction.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace vv::test {
namespace {

// Counts the image's change notifications.
struct ChangeCounter {
    // The handler captures this, so the counter must stay in place and alive while the image can
    // still notify. Creating it after a load keeps the load's own notification out of the count.
    explicit ChangeCounter(TGIFImage& image) {
        image.OnChange = [this](TGraphic&) { ++Count; };
    }
    int Count = 0;
};

// Three 2x2 frames share one compressed stream at offsets 0, 1 and 2 on a 4x4 screen. The last
// frame ends exactly at the screen edge. The 87a header lets tests watch the version rise to 89a.
// The four indices 1, 2, 3, 0 fill one 2x2 frame at code size 2.
Bytes ThreeFrames87a() {
    const Bytes data = PlainLzw({1, 2, 3, 0}, 2);
    return GifBuilder("GIF87a")
        .Screen(4, 4, 2)
        .Image(0, 0, 2, 2, data)
        .Image(1, 1, 2, 2, data)
        .Image(2, 2, 2, 2, data)
        .Trailer()
        .Data();
}

TEST(GifColorHelpers, ColorCountToBitsAcceptsOnlyPowersOfTwoUpTo256) {
    const int counts[] = {2, 4, 8, 16, 32, 64, 128, 256};
    // The count at position bits - 1 must map back to bits; for example, bits 3 reads counts[2],
    // which is 8.
    for (int bits = 1; bits <= 8; ++bits) EXPECT_EQ(ColorCountToBits(counts[bits - 1]), bits);
    // The count is compared as a 16-bit value.
    EXPECT_EQ(ColorCountToBits(65536 + 4), 2);
    // ADD_FAILURE only runs when no exception is thrown. 0 and 1 fall below a one-bit table, 3 and
    // 255 are not powers of two, and 257 and 512 lie beyond 256 even as 16-bit values.
    for (int bad : {0, 1, 3, 255, 257, 512}) {
        try {
            ColorCountToBits(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Wrong number of colors; must be a power of 2");
        }
    }
}

TEST(GifColorHelpers, VersionTexts) {
    EXPECT_STREQ(GIFVersionText(gsUnknown), "");
    EXPECT_STREQ(GIFVersionText(gs87a), "87a");
    EXPECT_STREQ(GIFVersionText(gs89a), "89a");
}

TEST(GifColorHelpers, LumaGrayWeighsTheColoursOwnBytes) {
    // Pure red and pure green give the helper's own weights scaled to 255, copied into all three
    // channels. White staying 255 shows the weights reach full scale without overflowing a byte.
    EXPECT_EQ(LumaGray(RGB(255, 0, 0)), RGB(76, 76, 76));
    EXPECT_EQ(LumaGray(RGB(0, 255, 0)), RGB(149, 149, 149));
    EXPECT_EQ(LumaGray(RGB(255, 255, 255)), RGB(255, 255, 255));
    // A system colour is not resolved first: its index byte counts as red.
    EXPECT_EQ(LumaGray(clWindow), RGB(1, 1, 1));
}

// Only the first Count entries are valid. Entry 2 holds the same red as entry 0 but is left
// untouched while Count is 2.
TEST(GifColorHelpers, GrayColorMapTouchesOnlyValidEntries) {
    TGIFColorMap map;
    map.Count = 2;
    map.Entries[0] = {255, 0, 0};
    map.Entries[1] = {0, 0, 255};
    map.Entries[2] = {255, 0, 0};
    GrayColorMap(map);
    EXPECT_EQ(map.Entries[0], (TGIFTriple{76, 76, 76}));
    EXPECT_EQ(map.Entries[1], (TGIFTriple{28, 28, 28}));
    EXPECT_EQ(map.Entries[2], (TGIFTriple{255, 0, 0}));
    // With all 256 entries valid, entry 2 now becomes the same gray as entry 0. Entry 255, never
    // set, comes out black.
    map.Count = 256;
    GrayColorMap(map);
    EXPECT_EQ(map.Entries[255], (TGIFTriple{0, 0, 0}));
    EXPECT_EQ(map.Entries[2], (TGIFTriple{76, 76, 76}));
}

// Entries 1 and 3 both match, and the lower index wins. Black matches entry 0, which was never
// set. Entry 5 lies past Count 4, so its colour is not found.
TEST(GifColorHelpers, FindColorIndexReturnsTheFirstMatchAmongValidEntries) {
    TGIFColorMap map;
    map.Count = 4;
    map.Entries[1] = {10, 20, 30};
    map.Entries[3] = {10, 20, 30};
    map.Entries[5] = {1, 2, 3};
    EXPECT_EQ(FindColorIndex(map, RGB(10, 20, 30)), 1);
    EXPECT_EQ(FindColorIndex(map, RGB(0, 0, 0)), 0);
    EXPECT_EQ(FindColorIndex(map, RGB(1, 2, 3)), -1);
    EXPECT_EQ(FindColorIndex(map, clNone), -1);
    // An earlier entry may already equal the resolved window colour, for example black at entry 0.
    // Only when index 2 is the first match does the check show that a system colour is resolved
    // before the search.
    const TColor window = ColorToRGB(clWindow);
    map.Entries[2] = {GetRValue(window), GetGValue(window), GetBValue(window)};
    if (FindColorIndex(map, window) == 2) {
        EXPECT_EQ(FindColorIndex(map, clWindow), 2);
    }
    // With Count 0 no entry is valid, so even black, which every untouched entry holds, is not
    // found.
    map.Count = 0;
    EXPECT_EQ(FindColorIndex(map, RGB(0, 0, 0)), -1);
}

TEST(GifColorHelpers, QuadsAndColorMapsConvertBothWays) {
    TGIFColorMap map;
    map.Count = 2;
    map.Entries[0] = {1, 2, 3};
    map.Entries[1] = {4, 5, 6};
    const auto quads = QuadsFromColorMap(map);
    // Quads hold blue, green, red and a reserved byte, so the triple {1, 2, 3} becomes {3, 2, 1,
    // 0}. Entries past Count are filled with 128 in all four bytes.
    EXPECT_EQ(quads[0], (TRGBQuad{3, 2, 1, 0}));
    EXPECT_EQ(quads[1], (TRGBQuad{6, 5, 4, 0}));
    for (std::size_t i = 2; i < 256; ++i) ASSERT_EQ(quads[i], (TRGBQuad{128, 128, 128, 128}));

    // A count of 300 is capped at 256, so the filler entries past the first two come back as 128
    // gray triples.
    const TGIFColorMap back = ColorMapFromQuads(quads.data(), 300);
    EXPECT_EQ(back.Count, 256);
    EXPECT_EQ(back.Entries[1], (TGIFTriple{4, 5, 6}));
    EXPECT_EQ(back.Entries[2], (TGIFTriple{128, 128, 128}));
    // Only the first two quads are copied; entry 2 keeps its zero default.
    const TGIFColorMap two = ColorMapFromQuads(quads.data(), 2);
    EXPECT_EQ(two.Count, 2);
    EXPECT_EQ(two.Entries[2], (TGIFTriple{}));
}

// A new image has no current frame (index -1), a repeat count of 1 with looping off, and a global
// record whose only reference is the image's own.
TEST(GifImageModel, ANewImageIsEmpty) {
    TGIFImage image;
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Count(), 0);
    EXPECT_EQ(image.FrameIndex(), -1);
    EXPECT_EQ(image.Standard(), gsUnknown);
    EXPECT_EQ(image.BackgroundColor(), clNone);
    EXPECT_EQ(image.RepeatCount(), 1);
    EXPECT_FALSE(image.Looping());
    EXPECT_EQ(image.GlobalData()->FGlobalColors.Count, 0);
    EXPECT_EQ(image.GlobalData()->RefCount(), 1);
    EXPECT_EQ(image.ScreenWidth(), 0);
    EXPECT_FALSE(image.Damaged());
}

// 40000 is stored as 30000. Setting 30000 again changes nothing, so it raises no notification. 0
// is accepted and notifies, which makes two in all.
TEST(GifImageModel, RepeatCountIsCappedAt30000AndNotifiesOnlyOnChange) {
    TGIFImage image;
    ChangeCounter changes(image);
    image.SetRepeatCount(40000);
    EXPECT_EQ(image.RepeatCount(), 30000);
    image.SetRepeatCount(30000);
    EXPECT_EQ(changes.Count, 1);
    image.SetRepeatCount(0);
    EXPECT_EQ(image.RepeatCount(), 0);
    EXPECT_EQ(changes.Count, 2);
}

TEST(GifImageModel, SimplePropertiesNotifyOnlyWhenTheyChange) {
    TGIFImage image;
    ChangeCounter changes(image);
    image.SetBackgroundColor(clNone);
    image.SetLooping(false);
    EXPECT_EQ(changes.Count, 0);
    image.SetBackgroundColor(clRed);
    image.SetLooping(true);
    EXPECT_EQ(changes.Count, 2);
    EXPECT_EQ(image.BackgroundColor(), clRed);
    EXPECT_TRUE(image.Looping());
}

// Resetting the flag first lets the check show that moving the frame index sets it again. With
// three frames, 10 clamps to 2 and -5 to -1. Repeating -1 is no change, so the two counted
// notifications are the moves to 2 and to -1.
TEST(GifImageModel, FrameIndexIsClampedAndNotifiesOnChange) {
    TGIFImage image;
    LoadBytes(image, ThreeFrames87a());
    ChangeCounter changes(image);
    image.SetPaletteModified(false);
    image.SetFrameIndex(10);
    EXPECT_EQ(image.FrameIndex(), 2);
    EXPECT_TRUE(image.PaletteModified());
    image.SetFrameIndex(-5);
    EXPECT_EQ(image.FrameIndex(), -1);
    image.SetFrameIndex(-1);
    EXPECT_EQ(changes.Count, 2);
}

TEST(GifFrameModel, OnlyNonDefaultValuesRaiseTheVersionTo89a) {
    struct Case {
        const char* name;
        void (*set)(TGIFFrame&, int);
        int neutral, raising;
    } cases[] = {
        {"delay", [](TGIFFrame& f, int v) { f.SetDelay(static_cast<std::uint16_t>(v)); }, 0, 50},
        {"disposal", [](TGIFFrame& f, int v) { f.SetUndrawMethod(static_cast<std::uint8_t>(v)); }, 0, 2},
        {"transparent", [](TGIFFrame& f, int v) { f.SetTransparentColor(v ? clRed : clNone); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        LoadBytes(image, ThreeFrames87a());
        ChangeCounter changes(image);
        ASSERT_EQ(image.Standard(), gs87a);
        // Each neutral value equals what a frame without a graphic control already reports, so
        // neither the version nor the count moves. Each raising value switches to 89a with exactly
        // one notification.
        c.set(*image.Frames(1), c.neutral);
        EXPECT_EQ(image.Standard(), gs87a);
        EXPECT_EQ(changes.Count, 0);
        c.set(*image.Frames(1), c.raising);
        EXPECT_EQ(image.Standard(), gs89a);
        EXPECT_EQ(changes.Count, 1);
    }
}

// FindFrameComment only looks and returns null. FrameComment creates one comment-category
// extension on first use and reuses it on the second call. Setting identical text twice then
// notifies once.
TEST(GifFrameModel, ReadingTheCommentOfAFrameWithoutOneAddsAnEmptyCommentExtension) {
    TGIFImage image;
    LoadBytes(image, ThreeFrames87a());
    TGIFFrame& frame = *image.Frames(0);
    EXPECT_EQ(frame.FindFrameComment(), nullptr);
    EXPECT_EQ(frame.FrameComment().Count(), 0);
    ASSERT_EQ(frame.ExtensionList().size(), 1u);
    EXPECT_EQ(frame.ExtensionList()[0]->FCategory, ekComment);
    frame.FrameComment();
    EXPECT_EQ(frame.ExtensionList().size(), 1u);

    ChangeCounter changes(image);
    frame.SetFrameComment(TStrings{"hello"});
    frame.SetFrameComment(TStrings{"hello"});
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(frame.FrameComment()[0], "hello");
}

TEST(GifFrameModel, OriginGrowsTheScreenToCoverTheFrame) {
    TGIFImage image;
    LoadBytes(image, ThreeFrames87a());
    // Frame 2 is 2x2, so an origin of (10, 3) reaches 12 across and 5 down, and the screen grows
    // to 12x5.
    image.Frames(2)->SetOrigin(TPoint{10, 3});
    EXPECT_EQ(image.Frames(2)->Origin(), (TPoint{10, 3}));
    EXPECT_EQ(image.ScreenWidth(), 12);
    EXPECT_EQ(image.ScreenHeight(), 5);
    image.UpdateScreenSize();
    EXPECT_EQ(image.ScreenWidth(), 12);
    image.Frames(2)->SetOrigin(TPoint{0, 0});
    // After the move, the farthest frame is frame 1 at (1, 1), size 2x2. The recomputed screen is
    // 3x3, smaller than the 4x4 screen stored in the file.
    image.UpdateScreenSize();
    EXPECT_EQ(image.ScreenWidth(), 3);
    EXPECT_EQ(image.ScreenHeight(), 3);
}

TEST(GifFrameModel, ResetGivesTheFrameANewItemAndDefaults) {
    TGIFImage image;
    TGIFFrame frame(&image);
    TGIFItem* first = frame.ItemData();
    // The extra reference keeps the old item alive after Reset. A count of 1 then shows that Reset
    // released only the frame's own reference, and the final Release drops this one.
    first->Reference();
    frame.SetDelay(100);
    frame.SetTransparentColor(clRed);
    frame.Reset();
    EXPECT_NE(frame.ItemData(), first);
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(frame.Delay(), 0);
    EXPECT_EQ(frame.TransparentColor(), clNone);
    EXPECT_EQ(frame.Width(), 0);
    TSharedImage::Release(first);
}

// The sub-block lists compare equal but sit at different addresses, so Assign makes a deep copy
// rather than sharing the list.
TEST(GifExtensionModel, AssignCopiesKindFixedPartAndSubBlocks) {
    TExtension source(ekComment);
    source.FBlockBytes[0] = 4;
    source.FSubBlocks = std::make_unique<TStrings>(TStrings{"a", "bc"});
    TExtension copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.FCategory, ekComment);
    EXPECT_EQ(copy.FBlockBytes[0], 4);
    ASSERT_TRUE(copy.FSubBlocks);
    EXPECT_EQ(*copy.FSubBlocks, *source.FSubBlocks);
    EXPECT_NE(copy.FSubBlocks.get(), source.FSubBlocks.get());

    TBitmap bitmap;
    try {
        // An unrelated source class throws, with both class names in the message.
        copy.Assign(&bitmap);
        ADD_FAILURE() << "assigning a bitmap to an extension succeeded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TBitmap to a TExtension");
    }
}

TEST(GifSharedRecords, ReleasingTheLastReferenceRunsFreeHandle) {
    auto* item = new TGIFItem;
    item->FEncoded = std::make_unique<TMemoryStream>();
    item->FEncoded->WriteByte(8);
    // A new item starts at zero references here: two references and one release leave one, with
    // its encoded byte intact.
    item->Reference();
    item->Reference();
    TSharedImage::Release(item);
    EXPECT_EQ(item->RefCount(), 1);
    EXPECT_EQ(item->FEncoded->DataSize(), 1u);
    TSharedImage::Release(item); // frees; ASan reports a leak or double free otherwise
    // Releasing null is allowed and does nothing visible.
    TSharedImage::Release(nullptr);
}

} // namespace
} // namespace vv::test
