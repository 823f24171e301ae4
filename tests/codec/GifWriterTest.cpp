/*
 * Tests the GIF writer by saving images and checking their bytes: the 87a or 89a signature,
 * graphic control fields, the looping block, comment sub-blocks, the size-prefixed form, refusing
 * an empty image, the recomputed screen size, restoring a cut terminator and choosing the
 * background index. Most tests use OneFrame, a 5x3 bitmap with a 16-entry palette, and compare the
 * saved bytes either whole or through FirstFrameExtensions, which walks the blocks that come
 * before the first image.
 */
#include "EncodingFixtures.h"
#include "GifTestSupport.h"
#include "codec/GifImage.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vv {
namespace {

using test::Bytes;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The characters' bytes with no terminating zero.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The bytes between the global table and the image separator of frame 0.
Bytes FirstFrameExtensions(const Bytes& file, int globalEntries) {
    // 13 is the 6-byte signature plus the 7-byte screen descriptor; with 16 entries the extensions
    // start at 13 + 48 = 61.
    const std::size_t start = 13 + 3 * std::size_t(globalEntries);
    std::size_t end = start;
    // A graphic control block is a fixed 8 bytes; any other extension is walked by its sub-block
    // length bytes, which also skips an application block's 11-byte identifier, up to its zero
    // terminator.
    while (end < file.size() && file[end] != 0x2C) {
        // skip one extension: introducer, label, then fixed part / sub-blocks
        if (file[end + 1] == 0xF9)
            end += 8;
        else {
            end += 2;
            while (file[end] != 0) end += file[end] + 1u;
            ++end;
        }
    }
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.begin() + static_cast<std::ptrdiff_t>(end));
}

struct OneFrame {
    TGIFImage image;
    TGIFFrame* frame;
    std::unique_ptr<TBitmap> bitmap = test::IndexedBitmap(5, 3, 4);
    // bitmap, declared after frame, is already set when the body runs; AddFrame returns the index
    // that Frames resolves.
    OneFrame() { frame = image.Frames(image.AddFrame(bitmap.get())); }
};

TEST(GifWriter, SixteenColourFrameWithoutPropertiesIsPlain87a) {
    OneFrame one;
    const Bytes file = test::SavedBytes(one.image);

    Bytes table;
    for (const TRGBQuad& q : one.bitmap->PaletteEntries()) table.insert(table.end(), {q.Red, q.Green, q.Blue});
    // No background colour: an index past the table.
    const Bytes expected = Concat({Text("GIF87a"),
                                   {5, 0, 3, 0, 0xB3, 16, 0},
                                   table,
                                   {0x2C, 0, 0, 0, 0, 5, 0, 3, 0, 0x00},
                                   test::EncodedBytes(*one.frame),
                                   {0x3B}});
    EXPECT_EQ(file, expected);
    EXPECT_EQ(test::EncodedBytes(*one.frame)[0], 4); // minimum code size of a 4-bit picture
}

TEST(GifWriter, ADelayMakes89aWithAGraphicControlBlock) {
    OneFrame one;
    one.frame->SetDelay(1000);
    const Bytes file = test::SavedBytes(one.image);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), Text("GIF89a"));
    // A 1000 ms delay is written in hundredths: 100, which is 0x64 0x00.
    EXPECT_EQ(FirstFrameExtensions(file, 16), (Bytes{0x21, 0xF9, 0x04, 0x00, 0x64, 0x00, 0x00, 0x00}));
}

TEST(GifWriter, GraphicControlFieldsFollowTheFrameProperties) {
    struct Case {
        std::uint16_t delay;
        std::uint8_t undraw;
        int keyEntry; // palette entry used as transparent colour, -1 none, 99 a colour not in the table
        Bytes expected;
    };
    // Delay 15 becomes 1 and delay 5 becomes 0, since hundredths are truncated. The packed byte is
    // undraw<<2 plus 1 when there is a transparent colour, so 2 with key 7 gives 0x09 and 7 with
    // key 15 gives 0x1D. 65535 ms gives 6553 = 0x1999, written 0x99 0x19. A colour missing from
    // the table sets no flag and index 0.
    const Case cases[] = {
        {15, 0, -1, {0x21, 0xF9, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {5, 1, -1, {0x21, 0xF9, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {0, 2, 7, {0x21, 0xF9, 0x04, 0x09, 0x00, 0x00, 0x07, 0x00}},
        {0, 0, 99, {0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {65535, 7, 15, {0x21, 0xF9, 0x04, 0x1D, 0x99, 0x19, 0x0F, 0x00}},
    };
    for (const Case& c : cases) {
        OneFrame one;
        one.frame->SetDelay(c.delay);
        one.frame->SetUndrawMethod(c.undraw);
        if (c.keyEntry == 99)
            one.frame->SetTransparentColor(RGB(1, 2, 3));
        else if (c.keyEntry >= 0)
            one.frame->SetTransparentColor(QuadToColor(one.bitmap->PaletteEntries()[std::size_t(c.keyEntry)]));
        EXPECT_EQ(FirstFrameExtensions(test::SavedBytes(one.image), 16), c.expected)
            << "delay " << c.delay << " undraw " << int(c.undraw) << " key " << c.keyEntry;
    }
}

TEST(GifWriter, AnExistingControlBlockKeepsItsOtherBitsAndIsUpdated) {
    OneFrame one;
    one.frame->SetDelay(100);
    // This first save leaves a control block in the frame's extension list, and the next line
    // edits it in place.
    test::SavedBytes(one.image);
    // user-input flag and a reserved bit as a file might have them
    one.frame->ExtensionList().back()->FBlockBytes[1] |= 0x82;
    one.frame->SetDelay(0);
    EXPECT_EQ(FirstFrameExtensions(test::SavedBytes(one.image), 16),
              (Bytes{0x21, 0xF9, 0x04, 0x82, 0x00, 0x00, 0x00, 0x00}));
}

TEST(GifWriter, LoopBlockOnlyForTwoOrMoreFrames) {
    // Application block NETSCAPE2.0 with the sub-block 1 and a little-endian repeat count, here 0.
    const Bytes loop = Concat({{0x21, 0xFF, 0x0B}, Text("NETSCAPE2.0"), {0x03, 0x01, 0x00, 0x00, 0x00}});
    OneFrame one;
    one.image.SetLooping(true);
    one.image.SetRepeatCount(0);
    // A single frame gets no loop block even with looping turned on.
    EXPECT_FALSE(Contains(test::SavedBytes(one.image), Text("NETSCAPE")));

    auto second = test::IndexedBitmap(5, 3, 4, 1);
    one.image.AddFrame(second.get());
    const Bytes file = test::SavedBytes(one.image);
    // right after the global table
    EXPECT_EQ(Bytes(file.begin() + 13 + 48, file.begin() + 13 + 48 + static_cast<std::ptrdiff_t>(loop.size())), loop);

    one.image.SetRepeatCount(1000);
    // A repeat count of 1000 is written 0xE8 0x03.
    EXPECT_TRUE(Contains(test::SavedBytes(one.image), Bytes{0x03, 0x01, 0xE8, 0x03, 0x00}));
}

TEST(GifWriter, TrailingCommentLinesBecomeSubBlocks) {
    OneFrame one;
    one.image.SetTrailingComment(TStrings{"ab", ""});
    const Bytes file = test::SavedBytes(one.image);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), Text("GIF89a"));
    // "ab" becomes one sub-block, the empty line is dropped, and the comment is the last block
    // before the trailer 0x3B.
    EXPECT_EQ(Bytes(file.end() - 7, file.end()), (Bytes{0x21, 0xFE, 0x02, 0x61, 0x62, 0x00, 0x3B}));
}

TEST(GifWriter, FrameCommentsAreCutAt255AndEmptyOnesDropped) {
    OneFrame one;
    one.frame->FrameComment(); // creates an empty comment extension
    Bytes file = test::SavedBytes(one.image);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), Text("GIF87a"));
    // An empty comment is removed on save, so the file needs no 89a features and stays 87a.
    EXPECT_TRUE(one.frame->ExtensionList().empty());

    one.frame->SetFrameComment(TStrings{std::string(300, 'x'), "", std::string("a\0b", 3)});
    file = test::SavedBytes(one.image);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), Text("GIF89a"));
    // The 300-character line is cut to 255 bytes (length 0xFF), the empty line is dropped, and the
    // embedded zero byte is kept in a 3-byte sub-block.
    const Bytes expected = Concat({{0x21, 0xFE, 0xFF}, Bytes(255, 'x'), {0x03, 'a', 0, 'b', 0x00}});
    EXPECT_EQ(FirstFrameExtensions(file, 16), expected);
}

TEST(GifWriter, WithSizePrefixCountsTheBytesThatFollow) {
    OneFrame one;
    TMemoryStream stream;
    one.image.WriteData(stream);
    ASSERT_GT(stream.DataSize(), 4u);
    const std::uint8_t* bytes = stream.Memory();
    const std::uint32_t count = ReadLE32(bytes);
    // WriteData starts with a little-endian 32-bit count of the bytes that follow it.
    EXPECT_EQ(count, stream.DataSize() - 4);
    EXPECT_EQ(Bytes(bytes + 4, bytes + 10), Text("GIF87a"));
}

TEST(GifWriter, NoFramesIsRefusedAndNothingIsWritten) {
    TGIFImage image;
    TMemoryStream stream;
    stream.WriteBuffer("old", 3);
    try {
        image.SaveToStream(stream);
        FAIL() << "an empty image was written";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "No GIF Data to write");
    }
    // The three bytes written earlier are still the only ones, so the refusal happens before
    // anything is written.
    EXPECT_EQ(stream.DataSize(), 3u);
}

TEST(GifWriter, ScreenSizeIsRecomputedFromTheFrames) {
    // Twelve pixels of index 1, for a 4x3 frame at (2,3).
    const Bytes data = test::PlainLzw(std::vector<std::uint8_t>(12, 1), 2);
    test::GifBuilder gif;
    gif.Screen(100, 80, 2).Image(2, 3, 4, 3, data).Trailer();
    TGIFImage image;
    test::LoadBytes(image, gif.Data());
    const Bytes file = test::SavedBytes(image);
    // The screen width becomes left + width = 2 + 4 = 6 and the height top + height = 3 + 3 = 6;
    // the loaded 100x80 is not kept.
    EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 10), (Bytes{6, 0, 6, 0}));
}

// A file that stops right after a frame's last sub-block gives data without
// the terminator; written back in front of other blocks they get it.
TEST(GifWriter, FrameDataCutBeforeTheTerminatorGetItWhenWritten) {
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 0, 1, 2, 3, 0};
    Bytes data = test::PlainLzw(pixels, 2);
    ASSERT_EQ(data.back(), 0);
    // Drops the terminator; the builder writes no trailer either, so the stream ends right after
    // the last sub-block.
    data.pop_back();
    test::GifBuilder gif;
    gif.Screen(8, 1, 2).Image(0, 0, 8, 1, data);
    TGIFImage image;
    test::LoadBytes(image, gif.Data());
    ASSERT_EQ(image.Count(), 1);
    // The second frame and the comment make sure blocks follow the first frame's data when it is
    // written back.
    image.AddFrame(test::IndexedBitmap(3, 3, 4).get());
    image.SetTrailingComment(TStrings{"end"});

    TGIFImage reread;
    test::LoadBytes(reread, test::SavedBytes(image));
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(test::FrameIndices(*reread.Frames(0)), pixels);
    EXPECT_EQ(reread.Frames(1)->Width(), 3);
    EXPECT_EQ(reread.TrailingComment(), TStrings{"end"});
    EXPECT_FALSE(reread.Damaged());
}

TEST(GifWriter, BackgroundIndexIsTheFirstMatchingGlobalEntry) {
    OneFrame one;
    const TColor entry9 = QuadToColor(one.bitmap->PaletteEntries()[9]);
    one.image.SetBackgroundColor(entry9);
    // Byte 11 is the background index: 6 signature bytes plus 2 each for width and height plus the
    // packed byte.
    EXPECT_EQ(test::SavedBytes(one.image)[11], 9);
}

TEST(GifWriter, ABackgroundColourAFullTableLacksTakesTheNearestEntry) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(5, 3, 8);
    image.AddFrame(bitmap.get());
    // Every entry has its own green: one off entry 40's red is nearest to it.
    const TRGBQuad entry40 = bitmap->PaletteEntries()[40];
    // The lowest red bit is flipped, so the colour differs from entry 40 by one and matches no
    // entry exactly.
    image.SetBackgroundColor(RGB(entry40.Red ^ 1, entry40.Green, entry40.Blue));
    EXPECT_EQ(test::SavedBytes(image)[11], 40);
}

} // namespace
} // namespace vv
