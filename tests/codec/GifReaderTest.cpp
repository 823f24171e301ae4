// Reading GIF streams into the model: blocks, extensions, messages and damaged data.
#include "GifTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vv::test {
namespace {

// One pixel of index 1 at code size 2, used as the data of every 1x1 frame below.
const Bytes Dot = PlainLzw({1}, 2);

// A restorable AcceptDamagedData switch.
struct RefuseDamagedData {
    // AcceptDamagedData is global. The destructor sets it back to true, the value the other tests
    // rely on, so only code after the declaration sees damaged data refused.
    RefuseDamagedData() { AcceptDamagedData = false; }
    ~RefuseDamagedData() { AcceptDamagedData = true; }
};

// Returns the message of any Exception the load throws, or "(loaded)" when it succeeds. A case
// that wrongly loads then shows up as a plain mismatch.
std::string LoadError(const Bytes& bytes) {
    TGIFImage image;
    try {
        LoadBytes(image, bytes);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(GifReader, SignatureAndVersionIgnoreLetterCase) {
    TGIFImage image;
    // A lower-case signature and an upper-case version letter are still read as 89a. Reloading the
    // same image with 87a replaces the version.
    LoadBytes(image, GifBuilder("gif89A").Screen(1, 1, 1).Image(0, 0, 1, 1, Dot).Trailer().Data());
    EXPECT_EQ(image.Standard(), gs89a);
    LoadBytes(image, GifBuilder("GIF87a").Screen(1, 1, 1).Image(0, 0, 1, 1, Dot).Trailer().Data());
    EXPECT_EQ(image.Standard(), gs87a);
}

// Five 16384 x 16384 frames of 8 bits in a few hundred bytes: 1280 MiB once decoded.
Bytes FramesBeyondTheBudget() {
    GifBuilder gif;
    gif.Screen(16384, 16384, 8);
    // Each frame alone is 256 MiB at one byte per pixel and passes the single-frame limit. Only
    // the running total trips the budget, after several acceptable frames.
    for (int i = 0; i < 5; ++i) gif.Image(0, 0, 16384, 16384, Dot);
    return gif.Trailer().Data();
}

TEST(GifReader, FailuresCarryTheirMessages) {
    // The three version cases share one message. An unknown label is printed in lower-case hex. In
    // the local-table case, packed byte 0x81 declares four entries, twelve bytes, but only two
    // follow. In the code-size case the descriptor is complete and the stream ends. 65535x65535 is
    // refused for its own size even on a 1x1 screen.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"signature", GifBuilder("JIF89a").Screen(1, 1, 1).Trailer().Data(), "Unknown GIF version"},
        {"version", GifBuilder("GIF88a").Screen(1, 1, 1).Trailer().Data(), "Unknown GIF version"},
        {"signature only", Bytes{'G', 'I', 'F'}, "Unknown GIF version"},
        {"unknown extension", GifBuilder().Screen(1, 1, 1).Raw({0x21, 0x7A, 0}).Trailer().Data(),
         "Unrecognized extension block: 7a"},
        {"stray byte where a block starts", GifBuilder().Screen(1, 1, 1).Raw({'x', 0}).Data(), "Stream read error"},
        {"descriptor cut short", GifBuilder().Screen(1, 1, 1).Raw({0x2C, 0, 0, 0}).Data(), "Stream read error"},
        {"local table cut short", GifBuilder().Screen(1, 1, 1).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x81, 1, 2}).Data(),
         "Stream read error"},
        {"code size byte missing", GifBuilder().Screen(1, 1, 1).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}).Data(),
         "Stream read error"},
        {"frames beyond the pixel memory budget", FramesBeyondTheBudget(),
         "GIF frames need more than the 1024 MiB allowed for their pixels"},
        {"frame beyond the pixel limit", GifBuilder().Screen(1, 1, 1).Image(0, 0, 65535, 65535, Dot).Trailer().Data(),
         "GIF frame of 65535 x 65535 pixels is too large"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadError(c.bytes), c.message) << c.name;
}

// An empty stream is not an error: no frames, no current frame, and one notification.
TEST(GifReader, AnEmptyStreamGivesAnEmptyImageAndOneNotification) {
    TGIFImage image;
    int changes = 0;
    image.OnChange = [&](TGraphic&) { ++changes; };
    LoadBytes(image, Bytes{});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(image.Count(), 0);
    EXPECT_EQ(image.FrameIndex(), -1);
}

TEST(GifReader, ScreenGlobalTableAndBackground) {
    TGIFImage image;
    Bytes bytes = GifBuilder()
                      .Screen(7, 5, 2, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}})
                      .Image(0, 0, 1, 1, Dot)
                      .Trailer()
                      .Data();
    bytes[12] = 0x33; // aspect byte
    LoadBytes(image, bytes);
    EXPECT_EQ(image.ScreenWidth(), 7);
    EXPECT_EQ(image.ScreenHeight(), 5);
    EXPECT_EQ(image.BackgroundColor(), RGB(10, 11, 12));
    const TGIFData& data = *image.GlobalData();
    EXPECT_EQ(data.FGlobalColors.Count, 4);
    EXPECT_EQ(data.FGlobalBits, 2);
    EXPECT_EQ(data.FColorResolution, 8);
    EXPECT_EQ(data.FAspect, 0x33);
    // A successful load makes frame 0 current.
    EXPECT_EQ(image.FrameIndex(), 0);
    TGIFItem& item = *image.Frames(0)->ItemData();
    EXPECT_EQ(item.FColorBits, 2);
    EXPECT_EQ(item.FColors.Count, 4);
    EXPECT_EQ(item.FColors.Entries[1], (TGIFTriple{4, 5, 6}));
    // A frame without a local table gets the global table copied into its item.
    EXPECT_FALSE(image.Frames(0)->UsesLocalTable());

    // Index 2 lies past a one-bit, two-entry table, so there is no background colour.
    LoadBytes(image, GifBuilder().Screen(1, 1, 1, 2).Image(0, 0, 1, 1, Dot).Trailer().Data());
    EXPECT_EQ(image.BackgroundColor(), clNone);
}

TEST(GifReader, AGlobalTableCutShortKeepsZeroEntries) {
    TGIFImage image;
    const Bytes whole = GifBuilder().Screen(1, 1, 2, 0, {{9, 9, 9}, {8, 8, 8}}).Data();
    // Removing the last four bytes leaves eight of the twelve table bytes. Entries 0 and 1 are
    // whole, entry 2 has two bytes with blue left zero, and entry 3 stays all zero, while Count
    // still reports the declared four.
    LoadBytes(image, Bytes(whole.begin(), whole.end() - 4));
    EXPECT_EQ(image.GlobalData()->FGlobalColors.Count, 4);
    EXPECT_EQ(image.GlobalData()->FGlobalColors.Entries[1], (TGIFTriple{8, 8, 8}));
    EXPECT_EQ(image.GlobalData()->FGlobalColors.Entries[2], (TGIFTriple{2, 2, 0}));
    EXPECT_EQ(image.GlobalData()->FGlobalColors.Entries[3], (TGIFTriple{}));
}

TEST(GifReader, ImageDescriptorLocalTableAndCompressedDataAreKept) {
    TGIFImage image;
    const Bytes data = PlainLzw({1, 2, 3, 0, 1, 2}, 2);
    // Origin (3, 4), size 3x2, a two-bit local table and interlaced rows.
    LoadBytes(image, GifBuilder().Screen(9, 9, 1).Image(3, 4, 3, 2, data, 2, true).Trailer().Data());
    TGIFFrame& frame = *image.Frames(0);
    TGIFItem& item = *frame.ItemData();
    EXPECT_EQ(frame.Origin(), (TPoint{3, 4}));
    EXPECT_EQ(item.FDimensions, (TPoint{3, 2}));
    EXPECT_TRUE(frame.UsesLocalTable());
    EXPECT_TRUE(frame.RowsInterlaced());
    // 0xC1 is the local-table flag 0x80, the interlace flag 0x40 and size field 1, meaning two
    // bits and four entries.
    EXPECT_EQ(item.FDescriptorFlags, 0xC1);
    EXPECT_EQ(item.FColorBits, 2);
    EXPECT_EQ(item.FColors.Count, 4);
    EXPECT_EQ(item.FColors.Entries[1], (TGIFTriple{254, 1, 254}));
    ASSERT_TRUE(item.FEncoded);
    // The stored stream equals the builder's data byte for byte, from the code size byte on.
    EXPECT_EQ(Bytes(item.FEncoded->Memory(), item.FEncoded->Memory() + item.FEncoded->DataSize()), data);
    EXPECT_FALSE(frame.Damaged());
}

TEST(GifReader, AZeroSizedDescriptorTakesTheScreenSize) {
    TGIFImage image;
    // The six indices fill the 3x2 screen that a zero-sized descriptor takes on.
    LoadBytes(image, GifBuilder().Screen(3, 2, 1).Image(0, 0, 0, 0, PlainLzw({1, 0, 1, 0, 1, 0}, 2)).Trailer().Data());
    EXPECT_EQ(image.Frames(0)->ItemData()->FDimensions, (TPoint{3, 2}));
    EXPECT_EQ(image.Width(), 3);
}

TEST(GifReader, TrailingCommentsJoinWithABlankLineMarker) {
    TGIFImage image;
    LoadBytes(image, GifBuilder()
                         .Screen(1, 1, 1)
                         .Image(0, 0, 1, 1, Dot)
                         .Comment({"one", "two"})
                         .Comment({"three"})
                         .Trailer()
                         .Data());
    // Comment blocks after the last image go to the image, not a frame. Separate blocks are joined
    // by one marker element.
    EXPECT_EQ(image.TrailingComment(), (TStrings{"one", "two", "\r\n\r\n", "three"}));
    EXPECT_TRUE(image.Frames(0)->ExtensionList().empty());
}

TEST(GifReader, CommentsBeforeAnImageStayWithItsFrame) {
    TGIFImage image;
    LoadBytes(image, GifBuilder()
                         .Screen(1, 1, 1)
                         .Comment({"first"})
                         .Comment({"second", "\r\n"})
                         .Image(0, 0, 1, 1, Dot)
                         .Trailer()
                         .Data());
    TGIFFrame& frame = *image.Frames(0);
    // Both comment extensions stay with the frame; FindFrameComment gives the later one.
    ASSERT_EQ(frame.ExtensionList().size(), 2u);
    ASSERT_NE(frame.FindFrameComment(), nullptr);
    EXPECT_EQ(*frame.FindFrameComment(), (TStrings{"second", "\r\n"}));
    EXPECT_EQ(image.TrailingComment().Count(), 0);
}

TEST(GifReader, APlainTextBlockDropsTheControlsBeforeIt) {
    TGIFImage image;
    LoadBytes(image,
              GifBuilder().Screen(1, 1, 1).Control(0x09, 25, 1).PlainText().Image(0, 0, 1, 1, Dot).Trailer().Data());
    // The graphic control is dropped together with the plain-text block, so the frame keeps its
    // defaults.
    EXPECT_TRUE(image.Frames(0)->ExtensionList().empty());
    EXPECT_EQ(image.Frames(0)->Delay(), 0);
    EXPECT_EQ(image.Frames(0)->TransparentColor(), clNone);
}

TEST(GifReader, LoopExtensionsSetLoopingAndCappedRepeatCount) {
    const struct {
        const char* id;
        Bytes block;
        bool looping;
        int repeat;
    } cases[] = {
        {"NETSCAPE2.0", {1, 0x10, 0x27}, true, 10000}, {"NETSCAPE2.0", {1, 0x50, 0xC3}, true, 30000},
        {"NETSCAPE2.0", {1, 0, 0}, true, 0},           {"ANIMEXTS1.0", {1, 5, 0}, true, 5},
        {"NETSCAPE2.0", {2, 5, 0}, false, 1},          {"NETSCAPE2.0", {1, 5}, false, 1},
        {"XMP DataXMP", {1, 5, 0}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.block[0]));
        TGIFImage image;
        LoadBytes(image,
                  GifBuilder().Screen(1, 1, 1).Application(c.id, c.block).Image(0, 0, 1, 1, Dot).Trailer().Data());
        EXPECT_EQ(image.Looping(), c.looping);
        EXPECT_EQ(image.RepeatCount(), c.repeat);
        EXPECT_TRUE(image.Frames(0)->ExtensionList().empty());
    }
}

TEST(GifReader, GraphicControlsSetDelayTransparencyAndDisposal) {
    TGIFImage image;
    // Disposal 5, transparent index 2; a second control with a longer delay.
    LoadBytes(image, GifBuilder()
                         .Screen(1, 1, 2, 0, {{0, 0, 0}, {0, 0, 0}, {50, 60, 70}})
                         .Control(0x15, 25, 2)
                         .Control(0x15, 40, 2)
                         .Image(0, 0, 1, 1, Dot)
                         .Control(0x01, 25, 200)
                         .Image(0, 0, 1, 1, Dot)
                         .Control(0x05, 0, 2)
                         .Control(0x00, 7, 2)
                         .Image(0, 0, 1, 1, Dot)
                         .Trailer()
                         .Data());
    TGIFFrame& first = *image.Frames(0);
    // Delays read back as ten times the stored value, so 40 gives 400. With two controls, the
    // later one decides.
    EXPECT_EQ(first.Delay(), 400);
    EXPECT_EQ(first.UndrawMethod(), 5);
    EXPECT_EQ(first.TransparentColor(), RGB(50, 60, 70));
    // Both controls stay in the frame's extension list.
    EXPECT_EQ(first.ExtensionList().size(), 2u);
    // An index beyond the table leaves no transparent colour.
    EXPECT_EQ(image.Frames(1)->TransparentColor(), clNone);
    // Flags 0x01 ask for index 200, but the table declared by two bits has four entries.
    EXPECT_EQ(image.Frames(1)->Delay(), 250);
    // The last control decides: its transparent flag is clear.
    EXPECT_EQ(image.Frames(2)->TransparentColor(), clNone);
    EXPECT_EQ(image.Frames(2)->Delay(), 70);
    EXPECT_EQ(image.Frames(2)->UndrawMethod(), 0);
}

TEST(GifReader, ZeroBytesBetweenBlocksAndAMissingTrailerAreAccepted) {
    TGIFImage image;
    // Zero bytes where a block would start are skipped, and the end of data without a trailer is
    // not damage.
    LoadBytes(image, GifBuilder().Screen(1, 1, 1).Image(0, 0, 1, 1, Dot).Raw({0, 0, 0}).Image(0, 0, 1, 1, Dot).Data());
    EXPECT_EQ(image.Count(), 2);
    EXPECT_FALSE(image.Damaged());
}

TEST(GifReader, ASubBlockPastTheEndMarksTheFrameDamaged) {
    Bytes data = PlainLzw(std::vector<std::uint8_t>(600, 1), 2);
    const Bytes bytes = GifBuilder().Screen(30, 20, 1).Image(0, 0, 30, 20, data).Data();
    // Cutting ten bytes from the end, with no trailer, breaks the last sub-block or its
    // terminator.
    const Bytes cut(bytes.begin(), bytes.end() - 10);
    TGIFImage image;
    LoadBytes(image, cut);
    ASSERT_EQ(image.Count(), 1);
    TGIFFrame& frame = *image.Frames(0);
    EXPECT_TRUE(frame.Damaged());
    EXPECT_TRUE(image.Damaged());
    // Code size byte and the complete sub-blocks only.
    const std::size_t kept = frame.ItemData()->FEncoded->DataSize();
    // Each complete sub-block is a length byte plus 255 data bytes, 256 in all. Two kept
    // sub-blocks give 1 + 512 = 513 bytes, and the kept bytes are a prefix of the compressed data.
    EXPECT_EQ((kept - 1) % 256, 0u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept)),
              Bytes(frame.ItemData()->FEncoded->Memory(), frame.ItemData()->FEncoded->Memory() + kept));

    RefuseDamagedData refuse;
    // With damaged data refused, the same bytes fail outright.
    EXPECT_EQ(LoadError(cut), "Stream read error");
}

TEST(GifReader, AFailedLoadKeepsTheFramesReadBeforeWithoutNotifying) {
    TGIFImage image;
    int changes = 0;
    image.OnChange = [&](TGraphic&) { ++changes; };
    const Bytes bytes = GifBuilder().Screen(1, 1, 1).Image(0, 0, 1, 1, Dot).Raw({0x21, 0x99}).Data();
    // Label 0x99 is unknown. The frame read before it stays, but no frame becomes current and
    // nothing is notified, so both happen only after a whole load.
    EXPECT_THROW(LoadBytes(image, bytes), EInvalidGraphicOperation);
    EXPECT_EQ(image.Count(), 1);
    EXPECT_EQ(image.FrameIndex(), -1);
    EXPECT_EQ(changes, 0);
}

TEST(GifReader, ASizePrefixBeyondTheDataFailsAtOnce) {
    const Bytes gif = GifBuilder().Screen(1, 1, 1).Image(0, 0, 1, 1, Dot).Trailer().Data();
    // ReadData expects a four-byte little-endian size before the picture; 0x7FFFFFF0 is far beyond
    // the bytes present.
    Bytes withSize = {0xF0, 0xFF, 0xFF, 0x7F};
    withSize.insert(withSize.end(), gif.begin(), gif.end());
    TReadOnlyMemoryStream stream(withSize.data(), withSize.size());
    TGIFImage image;
    try {
        image.ReadData(stream);
        ADD_FAILURE() << "loaded";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }

    // The picture is small enough for its size to fit the low byte. The stream then ends right
    // after it, before the extra byte.
    withSize[0] = static_cast<std::uint8_t>(gif.size());
    withSize[1] = withSize[2] = withSize[3] = 0;
    withSize.push_back(0xAA); // bytes after the picture are not read
    TReadOnlyMemoryStream exact(withSize.data(), withSize.size());
    image.ReadData(exact);
    EXPECT_EQ(image.Count(), 1);
    EXPECT_EQ(exact.Position(), static_cast<std::int64_t>(4 + gif.size()));
}

// A stream that is not in memory as far as the reader can tell.
class TOpaqueStream : public TStream {
public:
    // FBytes is declared before FInner, so it is built first and FInner reads from the object's
    // own copy. As a plain TStream subclass, it can only be read through Read and Seek.
    explicit TOpaqueStream(const Bytes& bytes) : FBytes(bytes), FInner(FBytes.data(), FBytes.size()) {}
    std::size_t Read(void* buffer, std::size_t count) override { return FInner.Read(buffer, count); }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FInner.Seek(offset, origin); }
    void SetSize(std::int64_t) override {}

private:
    Bytes FBytes;
    TReadOnlyMemoryStream FInner;
};

TEST(GifReader, EverySourceGivesFramesOfTheirOwnAndEndsAfterTheData) {
    const Bytes first = PlainLzw({1, 2, 3, 0, 1, 2}, 2);
    const Bytes second = PlainLzw({3, 3, 3, 3}, 2);
    const Bytes gif = GifBuilder().Screen(3, 2, 2).Image(0, 0, 3, 2, first).Image(0, 0, 2, 2, second).Trailer().Data();
    // Size-prefixed as the clipboard holds it, after a byte already read and
    // before bytes of something else.
    Bytes block = {0x55, static_cast<std::uint8_t>(gif.size()), 0, 0, 0};
    block.insert(block.end(), gif.begin(), gif.end());
    block.insert(block.end(), {0xAA, 0xBB});
    // expectedEnd is the block size minus the two foreign bytes.
    const auto expectedEnd = static_cast<std::int64_t>(block.size() - 2);
    // spoil overwrites the bytes the stream reads from.
    const auto check = [&](const char* name, TStream& stream, const std::function<void()>& spoil) {
        stream.SetPosition(1);
        TGIFImage image;
        image.ReadData(stream);
        EXPECT_EQ(stream.Position(), expectedEnd) << name;
        // The frames keep their data when the source changes or goes.
        spoil();
        ASSERT_EQ(image.Count(), 2) << name;
        const Bytes* expected[] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            const TMemoryStream& encoded = *image.Frames(i)->ItemData()->FEncoded;
            EXPECT_EQ(Bytes(encoded.Memory(), encoded.Memory() + encoded.DataSize()), *expected[i]) << name;
        }
        EXPECT_EQ(FrameIndices(*image.Frames(0)), (std::vector<std::uint8_t>{1, 2, 3, 0, 1, 2})) << name;
    };
    {
        Bytes source = block;
        TReadOnlyMemoryStream stream(source.data(), source.size());
        check("read-only memory", stream, [&] { std::fill(source.begin(), source.end(), std::uint8_t{0xEE}); });
    }
    {
        TMemoryStream stream;
        stream.WriteBuffer(block.data(), block.size());
        check("memory stream", stream, [&] { std::fill_n(stream.Memory(), stream.DataSize(), std::uint8_t{0xEE}); });
    }
    {
        TOpaqueStream stream(block);
        // This stream reads from its own copy, so there is nothing outside to overwrite.
        check("stream read whole", stream, [] {});
    }
}

TEST(GifReader, ThousandsOfExtensionsLoad) {
    GifBuilder builder;
    builder.Screen(1, 1, 1);
    // All 5000 controls stay with the one frame. The last delay of 1 reads as 10.
    for (int i = 0; i < 5000; ++i) builder.Control(0x04, 1, 0);
    TGIFImage image;
    LoadBytes(image, builder.Image(0, 0, 1, 1, Dot).Trailer().Data());
    EXPECT_EQ(image.Frames(0)->ExtensionList().size(), 5000u);
    EXPECT_EQ(image.Frames(0)->Delay(), 10);
}

} // namespace
} // namespace vv::test
