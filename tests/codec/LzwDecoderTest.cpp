// The LZW decoder: row order, bit layouts, table growth, damaged data,
// progress and cancellation, and the reference LZW streams.
#include "GifTestSupport.h"
#include "SharedData.h"

#include "codec/LzwCommon.h"
#include "codec/LzwDecoder.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vv::test {
namespace {

// Raw holds the rows bottom-up with stride padding. Indices unpacks them top-down, row by row, for
// easy comparison.
struct Decoded {
    Bytes Raw;                         // the bottom-up buffer as filled
    std::vector<std::uint8_t> Indices; // one byte per pixel, top row first
    bool Damaged = false;
};

// Refusing damage throws out of the first DecodeLZW, which DecodeError relies on.
Decoded Decode(const Bytes& data, int width, int height, int bits, bool interlaced = false, bool accept = true,
               TGIFImage* sender = nullptr) {
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), data.size());
    stream.SetPosition(0);
    const auto stride = static_cast<std::size_t>(DibStride(width, bits));
    Decoded out;
    out.Raw.assign(stride * static_cast<std::size_t>(height), 0);
    out.Damaged = DecodeLZW(stream, width, height, bits, interlaced, LzwProgressFor(sender), out.Raw.data(), accept);
    // The second decode into 0xAA bytes runs only when no sender is given; its output and damage
    // flag must equal the first run's.
    if (!sender) {
        // The decoder writes every byte: a buffer full of garbage comes out the same.
        Bytes garbage(out.Raw.size(), 0xAA);
        stream.SetPosition(0);
        const bool damaged = DecodeLZW(stream, width, height, bits, interlaced, {}, garbage.data(), accept);
        EXPECT_EQ(garbage, out.Raw);
        EXPECT_EQ(damaged, out.Damaged);
    }
    for (int y = 0; y < height; ++y) {
        // Picture row y sits at buffer row height - 1 - y. For 4 bits, even columns take the high
        // nibble; for 1 bit, pixel x takes bit 7 - x % 8, so x = 3 reads bit 4 of byte 0.
        const std::uint8_t* row = out.Raw.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            if (bits == 8)
                out.Indices.push_back(row[x]);
            else if (bits == 4)
                out.Indices.push_back(static_cast<std::uint8_t>(x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4));
            else
                out.Indices.push_back(static_cast<std::uint8_t>((row[x / 8] >> (7 - x % 8)) & 1));
        }
    }
    return out;
}

// Decodes without interlacing and returns the exception's text, or "(decoded)" when nothing is
// thrown.
std::string DecodeError(const Bytes& data, int width, int height, int bits, bool accept) {
    try {
        Decode(data, width, height, bits, false, accept);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(decoded)";
}

// Codes of a well-formed stream with the widths a decoder reads them at:
// every code after the first one following a clear adds a table entry.
Bytes WellFormedCodes(int minCodeSize, const std::vector<unsigned>& codes) {
    // Example with minimum code size 2 and codes {4, 1, 6, 6, 7, 5}: 4 is packed at 3 bits and
    // resets. 1 follows the clear and adds nothing. 6 makes next free 7, and the second 6 makes it
    // 8 = 1 << 3, so 7 and 5 are packed at 4 bits. Codes before the first clear still add entries.
    const unsigned clear = 1u << minCodeSize;
    std::vector<std::pair<unsigned, int>> out;
    int width = minCodeSize + 1;
    unsigned nextFree = clear + 2;
    bool afterClear = false;
    for (unsigned code : codes) {
        out.emplace_back(code, width);
        if (code == clear) {
            width = minCodeSize + 1;
            nextFree = clear + 2;
            afterClear = true;
        } else if (afterClear) {
            afterClear = false;
        } else if (nextFree < 4096) {
            if (++nextFree >= (1u << width) && width < 12) ++width;
        }
    }
    return PackCodes(minCodeSize, out);
}

// NextInterlacedRow updates pass through its reference argument. Height 10 goes 0, 8 (step 8), 4,
// then 2, 6 (step 4), then the odd rows (step 2).
TEST(InterlacedRows, VisitEveryRowOnceInGifOrder) {
    const struct {
        int height;
        std::vector<int> rows;
    } cases[] = {
        {1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}, {5, {0, 4, 2, 1, 3}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
    };
    for (const auto& c : cases) {
        std::vector<int> rows;
        int pass = 0;
        for (int y = 0; y < c.height; y = NextInterlacedRow(y, c.height, pass)) rows.push_back(y);
        EXPECT_EQ(rows, c.rows) << c.height;
    }
}

TEST(LzwDecoder, InterlacedRowsLandInTheirPlaces) {
    // Stream order is rows 0, 4, 2, 1, 3; each row holds its own number.
    const std::vector<std::uint8_t> streamOrder = {0, 0, 4, 4, 2, 2, 1, 1, 3, 3};
    // Values up to 4 fit 4- and 8-bit rows, not 1-bit ones.
    for (int bits : {4, 8}) {
        const Decoded d = Decode(PlainLzw(streamOrder, 4), 2, 5, bits, true);
        EXPECT_EQ(d.Indices, (std::vector<std::uint8_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4})) << bits;
    }
}

TEST(LzwDecoder, PixelsAfterTheLastRowAreIgnored) {
    // The 2x1 frame takes two of the five pixels. Raw[2] is stride padding; the garbage pass in
    // Decode shows it is written as 0, not left untouched.
    const Decoded d = Decode(PlainLzw({1, 2, 3, 3, 3}, 2), 2, 1, 8);
    EXPECT_EQ(d.Indices, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_FALSE(d.Damaged);
    EXPECT_EQ(d.Raw[2], 0);
    // Codes that would be nonsense after the last row are never read.
    const Decoded e = Decode(PackCodes(2, {{4, 3}, {1, 3}, {7, 3}, {7, 3}}), 1, 1, 8);
    EXPECT_EQ(e.Indices, (std::vector<std::uint8_t>{1}));
    EXPECT_FALSE(e.Damaged);
}

TEST(LzwDecoder, ACodeNotYetInTheTableRepeatsThePreviousStringAndItsFirstPixel) {
    // clear, 1, 6 (= next free: "1 1"), 6 again, 7 (next free: "1 1 1"), end
    const Bytes data = WellFormedCodes(2, {4, 1, 6, 6, 7, 5});
    // Trace: 1 gives one pixel; 6 gives "1 1"; 6 again gives "1 1" and adds "1 1 1" as 7; 7 gives
    // three. That makes 1 + 2 + 2 + 3 = 8 pixels.
    for (int bits : {4, 8}) {
        const Decoded d = Decode(data, 8, 1, bits);
        EXPECT_EQ(d.Indices, (std::vector<std::uint8_t>(8, 1))) << bits;
    }
}

TEST(LzwDecoder, CodeSizeGrowsAfterEntry511) {
    // After clear 256, pixel 0 adds no entry and pixels 1 to 254 add entries 258 to 511. That
    // takes next free to 512 and the width to 10, so 258 ("0 1") is read at 10 bits. The 257
    // pixels end with indices 254, 0, 1.
    std::vector<unsigned> codes = {256};
    for (unsigned p = 0; p < 255; ++p) codes.push_back(p);
    codes.push_back(258); // read with 10 bits: "0 1"
    codes.push_back(257);
    const Decoded d = Decode(WellFormedCodes(8, codes), 257, 1, 8);
    EXPECT_FALSE(d.Damaged);
    EXPECT_EQ(d.Indices[254], 254);
    EXPECT_EQ(d.Indices[255], 0);
    EXPECT_EQ(d.Indices[256], 1);
}

TEST(LzwDecoder, AFullTableStaysAt12BitsAndAddsNoEntries) {
    // 4091 codes fill entries 6 to 4095 with two-pixel strings; later codes
    // stay 12 bits wide and refer to the full table.
    std::vector<unsigned> codes = {4};
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 4091; ++i) {
        codes.push_back(static_cast<unsigned>(i * 7 % 4));
        expected.push_back(static_cast<std::uint8_t>(i * 7 % 4));
    }
    // With next free at 4096 these add nothing. 4095 and 6 each give two stored pixels: entry k
    // holds the pixels at k - 6 and k - 5. Code 3 is one pixel.
    for (unsigned code : {4095u, 6u, 3u}) {
        codes.push_back(code);
        if (code == 3) {
            expected.push_back(3);
        } else {
            const std::size_t i = code - 6;
            expected.push_back(expected[i]);
            expected.push_back(expected[i + 1]);
        }
    }
    codes.push_back(5);
    const Bytes data = WellFormedCodes(2, codes);
    for (int bits : {4, 8}) {
        const Decoded d = Decode(data, static_cast<int>(expected.size()), 1, bits);
        EXPECT_FALSE(d.Damaged);
        EXPECT_EQ(d.Indices, expected) << bits;
    }
}

TEST(LzwDecoder, TwoColourRowsArePackedFromTheMostSignificantBit) {
    const Decoded d =
        Decode(PlainLzw({1, 0, 1, 1, 0, 0, 0, 1, 1, 0, /* row 1 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2), 10, 2, 1);
    ASSERT_EQ(d.Raw.size(), 8u);
    EXPECT_EQ(d.Raw[4], 0xB1); // row 0 is the second row in memory
    EXPECT_EQ(d.Raw[5], 0x80);
    EXPECT_EQ(d.Raw[0], 0x00);
    EXPECT_EQ(d.Raw[1], 0x40);
}

TEST(LzwDecoder, SixteenColourRowsPutEvenColumnsInHighNibbles) {
    // Three pixels take one and a half bytes; the last byte's low nibble is 0.
    const Decoded d = Decode(PlainLzw({0xA, 0x5, 0xF}, 4), 3, 1, 4);
    EXPECT_EQ(d.Raw[0], 0xA5);
    EXPECT_EQ(d.Raw[1], 0xF0);
}

TEST(LzwDecoder, CodesBelowTheClearCodeArePixelsWhateverTheDepth) {
    // An 8x1 frame of index 0 with code size 2, as written for a 256-entry
    // table whose frame uses only low indices: codes 4 and 5 are the clear
    // and end codes, never pixels.
    const Bytes smallCodeSize = {0x02, 0x03, 0x84, 0x6F, 0x05, 0x00};
    for (int bits : {1, 4, 8}) {
        const Decoded d = Decode(smallCodeSize, 8, 1, bits);
        EXPECT_FALSE(d.Damaged) << bits;
        EXPECT_EQ(d.Indices, std::vector<std::uint8_t>(8, 0)) << bits;
    }
    // A code size above what the rows hold: values keep their low bits.
    const std::vector<std::uint8_t> values = {5, 2, 7, 1};
    const struct {
        int bits;
        std::vector<std::uint8_t> expected;
    } cases[] = {{1, {1, 0, 1, 1}}, {4, {5, 2, 7, 1}}, {8, {5, 2, 7, 1}}};
    // Packed with code size 8: 1-bit rows keep each value's low bit (5, 2, 7, 1 give 1, 0, 1, 1),
    // and 4- and 8-bit rows keep them whole.
    for (const auto& c : cases) EXPECT_EQ(Decode(PlainLzw(values, 8), 4, 1, c.bits).Indices, c.expected) << c.bits;
}

TEST(LzwDecoder, ACodeSizeOutOfRangeIsDamagedOrRefused) {
    const struct {
        int minCodeSize, width;
        unsigned clear, pixel;
    } cases[] = {{0, 3, 4, 1}, {1, 3, 4, 1}, {10, 10, 512, 7}, {255, 10, 512, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minCodeSize);
        Bytes data = PackCodes(2, {{c.clear, c.width}, {c.pixel, c.width}, {0, c.width}, {c.pixel, c.width}});
        data[0] = static_cast<std::uint8_t>(c.minCodeSize);
        // Only the pixel right after the clear code is stored.
        const Decoded d = Decode(data, 4, 1, 8);
        EXPECT_TRUE(d.Damaged);
        EXPECT_EQ(d.Indices, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.pixel), 0, 0, 0}));
        // When damage is refused, the same data throw instead.
        EXPECT_EQ(DecodeError(data, 4, 1, 8, false), "GIF code size not in range 2 to 9");
    }
}

TEST(LzwDecoder, ALoopInTheTableIsDamagedOrRefused) {
    // clear, 1, 7 (beyond the table), 6, then 7 whose prefix is itself.
    const Bytes data = PackCodes(2, {{4, 3}, {1, 3}, {7, 3}, {6, 3}, {7, 4}, {5, 4}});
    for (int bits : {4, 8}) {
        const Decoded d = Decode(data, 20, 1, bits);
        EXPECT_TRUE(d.Damaged);
        std::vector<std::uint8_t> expected(20, 0);
        std::fill(expected.begin(), expected.begin() + 5, 1);
        // Accepted at either depth: the damage flag is set, the first five pixels are 1 and the
        // rest stay 0.
        EXPECT_EQ(d.Indices, expected) << bits;
    }
    EXPECT_EQ(DecodeError(data, 20, 1, 8, false), "GIF encoded data is corrupt");
}

TEST(LzwDecoder, DataEndingBeforeTheLastRowGiveADamagedFrame) {
    // Growing strings of 1s (copied from earlier output), then the data stop.
    const Bytes data = WellFormedCodes(2, {4, 1, 6, 7, 8, 9, 10});
    // Each code is the next free one: 1, then two to six 1s, giving 1 + 2 + 3 + 4 + 5 + 6 = 21
    // pixels. There is no end code, and the frame wants 100 pixels.
    const Bytes cut(data.begin(), data.end() - 1); // no terminator either
    for (const Bytes& d : {data, cut}) {
        const Decoded out = Decode(d, 100, 1, 8);
        EXPECT_TRUE(out.Damaged);
        std::vector<std::uint8_t> expected(100, 0);
        std::fill(expected.begin(), expected.begin() + 21, 1);
        EXPECT_EQ(out.Indices, expected);
        EXPECT_EQ(DecodeError(d, 100, 1, 8, false), "Stream read error");
    }
}

TEST(LzwDecoder, AMissingEndCodeAfterTheLastRowIsFine) {
    // The three pixels fill the 3x1 frame, so a stream without an end code is not damaged.
    const Decoded d = Decode(PlainLzw({3, 2, 1}, 2, false), 3, 1, 8);
    EXPECT_FALSE(d.Damaged);
    EXPECT_EQ(d.Indices, (std::vector<std::uint8_t>{3, 2, 1}));
}

TEST(LzwDecoder, MissingBytesOfASubBlockFailInEitherMode) {
    // Code size 2, then a sub-block that announces 5 bytes but holds 2. This fails even when
    // damage is accepted, as does an empty stream with no code size byte.
    const Bytes data = {2, 5, 0x4C, 0x00};
    for (bool accept : {true, false}) EXPECT_EQ(DecodeError(data, 10, 1, 8, accept), "Stream read error");
    EXPECT_EQ(DecodeError(Bytes{}, 1, 1, 8, true), "Stream read error");
}

// Records every report and throws EAbort on the CancelAtRunning-th running report. The default 0
// never matches, because Running is already 1 when it is first compared.
struct ProgressLog {
    explicit ProgressLog(TGIFImage& image) {
        image.OnProgress = [this](TGraphic&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                                  const std::string& message) {
            Entries.push_back({static_cast<int>(stage), percent, message});
            if (stage == TProgressStage::psRunning && ++Running == CancelAtRunning) throw EAbort();
        };
    }
    struct Entry {
        int Stage, Percent;
        std::string Message;
    };
    std::vector<Entry> Entries;
    int CancelAtRunning = 0; // cancels at this running report
    int Running = 0;
};

std::vector<std::uint8_t> Noise(std::size_t count, int colours) {
    std::vector<std::uint8_t> pixels(count);
    // A fixed seed gives the same pixels on every call, all below colours.
    std::uint32_t state = 12345;
    for (auto& p : pixels) {
        state = state * 1103515245 + 12345;
        p = static_cast<std::uint8_t>((state >> 16) % static_cast<unsigned>(colours));
    }
    return pixels;
}

TEST(LzwDecoder, ReportsStartRunningAndEnd) {
    TGIFImage image;
    ProgressLog log(image);
    // 100x50 at 8 bits has no padding, so the buffer holds 5000 bytes.
    const Decoded d = Decode(PlainLzw(Noise(5000, 16), 4), 100, 50, 8, false, true, &image);
    ASSERT_GE(log.Entries.size(), 3u);
    EXPECT_EQ(log.Entries.front().Stage, 0);
    EXPECT_EQ(log.Entries.front().Percent, 0);
    EXPECT_EQ(log.Entries.back().Stage, 2);
    EXPECT_EQ(log.Entries.back().Percent, 100);
    EXPECT_EQ(log.Entries.back().Message, "");
    int last = 0;
    // Everything between the first and the last report is a running report, with percents that
    // never fall and never pass 100.
    for (std::size_t i = 1; i + 1 < log.Entries.size(); ++i) {
        EXPECT_EQ(log.Entries[i].Stage, 1);
        EXPECT_GE(log.Entries[i].Percent, last);
        EXPECT_LE(log.Entries[i].Percent, 100);
        last = log.Entries[i].Percent;
    }
    EXPECT_GT(last, 90);
}

TEST(LzwDecoder, CancellingFromTheProgressHandlerPassesOutAfterTheEndReport) {
    TGIFImage image;
    ProgressLog log(image);
    // EAbort passes out of DecodeLZW, but only after an end report with percent 0 and the abort's
    // message.
    log.CancelAtRunning = 3;
    TMemoryStream stream;
    const Bytes data = PlainLzw(Noise(5000, 16), 4);
    stream.WriteBuffer(data.data(), data.size());
    stream.SetPosition(0);
    Bytes pixels(5000, 0);
    EXPECT_THROW(DecodeLZW(stream, 100, 50, 8, false, LzwProgressFor(&image), pixels.data(), true), EAbort);
    EXPECT_EQ(log.Entries.back().Stage, 2);
    EXPECT_EQ(log.Entries.back().Percent, 0);
    EXPECT_EQ(log.Entries.back().Message, EAbort().Message());
    // Pixels stored before the cancel stay.
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0), 5000);
}

TEST(LzwDecoder, AProgressHandlerMayDecodeAnotherFrame) {
    TGIFImage image;
    const std::vector<std::uint8_t> inner = Noise(300, 4);
    Decoded nested;
    bool once = true;
    // During the outer decode's first report, a 300x1 frame is decoded from the handler. Both
    // results must come out whole, so a decode running inside another's report leaves it
    // undisturbed.
    image.OnProgress = [&](TGraphic&, TProgressStage, std::uint8_t, bool, const TRect&, const std::string&) {
        if (once) {
            once = false;
            nested = Decode(PlainLzw(inner, 2), 300, 1, 8);
        }
    };
    const std::vector<std::uint8_t> outer = Noise(2000, 16);
    const Decoded d = Decode(PlainLzw(outer, 4), 2000, 1, 8, false, true, &image);
    EXPECT_EQ(d.Indices, outer);
    EXPECT_EQ(nested.Indices, inner);
}

// The reference streams: one byte of literal width, then LZW codes without
// sub-block framing; decoding gives the bytes of the matching file.
TEST(LzwDecoder, ReferenceStreamsDecodeExactly) {
    VV_NEED_SHARED_DATA("conformance/lzw");
    const std::filesystem::path dir = SharedDataPath("conformance/lzw");
    int streams = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".giflzw") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes raw = ReadFile(entry.path().string());
        std::filesystem::path expectedPath = entry.path();
        expectedPath.replace_extension();
        const Bytes expected = ReadFile(expectedPath.string());
        ASSERT_FALSE(raw.empty());
        // The code size byte is kept, the rest is cut into sub-blocks of up to 255 bytes, and a 0
        // terminator closes the data. Example: 600 raw bytes give a size byte and blocks of 255,
        // 255 and 89.
        Bytes framed{raw[0]};
        for (std::size_t i = 1; i < raw.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, raw.size() - i);
            framed.push_back(static_cast<std::uint8_t>(n));
            framed.insert(framed.end(), raw.begin() + static_cast<std::ptrdiff_t>(i),
                          raw.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        framed.push_back(0);
        // One row as wide as the expected file, so each file byte is one 8-bit pixel.
        const Decoded d = Decode(framed, static_cast<int>(expected.size()), 1, 8);
        EXPECT_FALSE(d.Damaged);
        EXPECT_TRUE(d.Indices == expected);
        ++streams;
    }
    // Guards against a directory with too few reference streams, where the loop would pass without
    // checking anything.
    EXPECT_GE(streams, 3);
}

} // namespace
} // namespace vv::test
