#include "codec/LzwEncoder.h"
#include "codec/LzwEncoderDictionaries.h"

#include "GiflibOracle.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

namespace vv {
namespace {

// A 1, 4 or 8-bit picture in DIB layout (bottom-up rows, 4-byte stride).
struct Dib {
    int Width, Height, Bits;
    std::vector<std::uint8_t> Pixels;
    // The minimum code size of an 8-bit picture whose values lie below
    // 2^CodeSize; 0 takes it from the depth.
    int CodeSize = 0;

    Dib(int width, int height, int bits)
        : Width(width), Height(height), Bits(bits),
          Pixels(static_cast<std::size_t>(DibStride(width, bits) * height) + 1) {}

    void Set(int x, int y, int value) {
        std::uint8_t* row = Pixels.data() + static_cast<std::size_t>((Height - 1 - y) * DibStride(Width, Bits));
        if (Bits == 8)
            row[x] = static_cast<std::uint8_t>(value);
        else if (Bits == 4)
            row[x / 2] |= static_cast<std::uint8_t>(value << (x % 2 ? 0 : 4));
        else
            row[x / 8] |= static_cast<std::uint8_t>(value << (7 - x % 8));
    }
};

// Striped alternates bands of flat and of noisy rows, so that the encoder
// switches between its loop for long strings and its loop for short ones.
enum class Content { Noise, FewColours, Runs, Gradient, Striped };

Dib MakePicture(int width, int height, int bits, Content content, unsigned seed) {
    Dib dib(width, height, bits);
    std::mt19937 random(seed);
    const int colours = 1 << bits;
    int run = 0, value = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            switch (content) {
            case Content::Noise: value = static_cast<int>(random() % colours); break;
            case Content::FewColours: value = static_cast<int>(random() % std::min(colours, 3)); break;
            case Content::Runs:
                if (run-- <= 0) {
                    run = static_cast<int>(random() % 40);
                    value = static_cast<int>(random() % colours);
                }
                break;
            case Content::Gradient: value = (x + y) % colours; break;
            case Content::Striped: value = (y / 3) % 2 ? static_cast<int>(random() % colours) : y % colours; break;
            }
            dib.Set(x, y, value);
        }
    return dib;
}

std::vector<std::uint8_t> Encode(const Dib& dib, bool interlaced = false, const TLzwProgress& progress = {}) {
    TMemoryStream out;
    EncodeLZW(out, dib.Width, dib.Height, dib.Bits, interlaced, progress, dib.Pixels.data(), dib.CodeSize);
    return std::vector<std::uint8_t>(out.Memory(), out.Memory() + out.DataSize());
}

int PixelOf(const Dib& dib, int x, int y) {
    const std::uint8_t* row =
        dib.Pixels.data() + static_cast<std::size_t>((dib.Height - 1 - y) * DibStride(dib.Width, dib.Bits));
    if (dib.Bits == 8) return row[x];
    if (dib.Bits == 4) return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// The encoder written out plainly and slowly: a map from (prefix, pixel) to
// code, and a bit buffer that is cut into 255-byte sub-blocks as it fills.
// Its output is the reference our fast encoder must match bit for bit.
// codes, when given, receives every code written; clears, the index of every
// pixel that filled the table.
std::vector<std::uint8_t> ReferenceEncode(const Dib& dib, bool interlaced, std::vector<int>* codes = nullptr,
                                          std::vector<long>* clears = nullptr) {
    std::map<std::pair<int, int>, int> table;
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[260] = {};
    int bitPosition = 0, codeSize = 0;
    auto writeCode = [&](int code) {
        if (codes) codes->push_back(code);
        int k = bitPosition;
        std::uint32_t shifted = std::uint32_t(code) << (k % 8);
        buffer[k / 8] |= static_cast<std::uint8_t>(shifted);
        buffer[k / 8 + 1] = static_cast<std::uint8_t>(shifted >> 8);
        buffer[k / 8 + 2] = static_cast<std::uint8_t>(shifted >> 16);
        bitPosition += codeSize;
        if (bitPosition >= 2040) {
            out.push_back(255);
            out.insert(out.end(), buffer, buffer + 255);
            buffer[0] = buffer[255];
            buffer[1] = buffer[256];
            std::fill(buffer + 2, buffer + 257, 0);
            bitPosition -= 2040;
        }
    };
    const int initial = dib.CodeSize > 0 ? dib.CodeSize + 1 : dib.Bits == 1 ? 3 : dib.Bits + 1;
    out.push_back(static_cast<std::uint8_t>(initial - 1));
    const int clear = 1 << (initial - 1), end = clear + 1;
    int last = end, maxCode = 1 << initial, length = 0, prefix = 0;
    codeSize = initial;
    writeCode(clear);
    int y = 0, pass = 0;
    long pixelIndex = -1;
    auto nextInterlaced = [&](int row) {
        const int height = dib.Height;
        row += pass <= 1 ? 8 : pass == 2 ? 4 : 2;
        if (row < height) return row;
        if (pass == 0) {
            pass = 1;
            if (height > 4) return 4;
            row = 4;
        }
        if (pass == 1) {
            pass = 2;
            if (height > 2) return 2;
            row = 2;
        }
        if (pass == 2) {
            pass = 3;
            return 1;
        }
        return row;
    };
    while (y < dib.Height) {
        for (int x = 0; x < dib.Width; ++x) {
            const int p = PixelOf(dib, x, y);
            ++pixelIndex;
            if (++length == 1) {
                prefix = p;
                continue;
            }
            auto found = table.find({prefix, p});
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            writeCode(prefix);
            table[{prefix, p}] = ++last;
            prefix = p;
            length = 1;
            if (last >= maxCode) {
                maxCode *= 2;
                ++codeSize;
            } else if (last >= 4094) {
                if (clears) clears->push_back(pixelIndex);
                writeCode(prefix);
                writeCode(clear);
                length = 0;
                last = end;
                codeSize = initial;
                maxCode = 1 << initial;
                table.clear();
            }
        }
        y = interlaced ? nextInterlaced(y) : y + 1;
    }
    writeCode(prefix);
    writeCode(end);
    const int n = (bitPosition + 7) / 8;
    if (n > 0) {
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), buffer, buffer + n);
    }
    out.push_back(0);
    return out;
}

TEST(LzwEncoder, SmallestPicturesGiveTheKnownBytes) {
    struct Case {
        int width, height, bits;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        // 1 x 1 of pixel 0: codes 256, 0, 257 in 9 bits
        {1, 1, 8, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
        // no pixels at all: the clear code, the code 0, the end code
        {0, 0, 8, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
        {5, 0, 8, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
        {0, 3, 8, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
        // 1-bit pictures use minimum code size 2: codes 4, 0, 5 in 3 bits
        {1, 1, 1, {0x02, 0x02, 0x44, 0x01, 0x00}},
        // 4-bit pictures: codes 16, 0, 17 in 5 bits
        {1, 1, 4, {0x04, 0x02, 0x10, 0x44, 0x00}},
    };
    for (const Case& c : cases) {
        Dib dib(c.width, c.height, c.bits);
        EXPECT_EQ(Encode(dib), c.expected) << c.width << "x" << c.height << "x" << c.bits;
    }
}

TEST(LzwEncoder, MatchesTheReferenceEncoderBitForBit) {
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 9}, {7, 3}, {13, 11}, {64, 64}, {33, 200}, {321, 123}, {320, 240}};
    const Content contents[] = {Content::Noise, Content::FewColours, Content::Runs, Content::Gradient,
                                Content::Striped};
    unsigned seed = 1;
    for (int bits : {1, 4, 8})
        for (const auto& size : sizes)
            for (Content content : contents)
                for (bool interlaced : {false, true}) {
                    Dib dib = MakePicture(size[0], size[1], bits, content, seed++);
                    ASSERT_EQ(Encode(dib, interlaced), ReferenceEncode(dib, interlaced))
                        << size[0] << "x" << size[1] << " bits " << bits << " content " << int(content)
                        << (interlaced ? " interlaced" : "");
                }
}

// Pictures like the ones the encoder's fast paths are made for, large enough
// to span many batches of rows and to clear the table several times: long
// strings that take 8 pixels at a time along continuations seen before
// (flat areas with text, dithered gradients), 1-bit pictures that take 4
// pixels per lookup, and strings that cross row ends. Each is encoded with a
// progress handler (a batch per row) and without (batches of many rows),
// one after another by the same encoder, so that no table of one picture may
// leak into the next.
TEST(LzwEncoder, LargePicturesOfEveryKindMatchTheReference) {
    struct Case {
        const char* name;
        int width, height, bits, codeSize;
        int (*pixel)(int x, int y, std::mt19937& random);
    };
    const Case cases[] = {
        {"dithered 1-bit", 900, 700, 1, 0,
         [](int x, int y, std::mt19937& random) {
             const unsigned level = static_cast<unsigned>((x + y) * 255 / (900 + 700));
             return random() % 256 < level ? 1 : 0;
         }},
        {"text 1-bit", 1000, 600, 1, 0,
         [](int x, int y, std::mt19937& random) {
             const bool inLine = y % 14 < 9 && x % 9 < 7 && x > 40 && x < 960;
             return inLine && random() % 3 == 0 ? 0 : 1;
         }},
        {"screen 8-bit", 800, 500, 8, 0,
         [](int x, int y, std::mt19937& random) {
             if (y % 25 < 8 && x > 60 && x < 700) return random() % 3 == 0 ? 0 : 215;
             return x < 400 ? 230 : 19;
         }},
        {"dithered 5-bit", 640, 480, 8, 5,
         [](int, int y, std::mt19937& random) { return static_cast<int>((y / 30 + (random() % 4 == 0)) % 32); }},
        {"grain 8-bit", 700, 400, 8, 0,
         [](int x, int y, std::mt19937& random) { return static_cast<int>((x / 3 + y / 2 + random() % 5) % 216); }},
        {"bands 4-bit", 1500, 300, 4, 0,
         [](int x, int y, std::mt19937& random) { return (x / 40 + y / 20) % 16 ^ (random() % 16 == 0); }},
        {"wider than a batch", 20000, 3, 8, 0, [](int x, int, std::mt19937&) { return x / 100 % 7; }},
    };
    const TLzwProgress quiet = [](TProgressStage, std::uint8_t, const std::string&) {};
    for (const Case& c : cases) {
        Dib dib(c.width, c.height, c.bits);
        dib.CodeSize = c.codeSize;
        std::mt19937 random(7);
        for (int y = 0; y < dib.Height; ++y)
            for (int x = 0; x < dib.Width; ++x) dib.Set(x, y, c.pixel(x, y, random));
        std::vector<long> clears;
        ASSERT_EQ(Encode(dib, false), ReferenceEncode(dib, false, nullptr, &clears)) << c.name;
        EXPECT_GE(clears.size(), c.height > 3 ? 1u : 0u) << c.name;
        ASSERT_EQ(Encode(dib, false, quiet), ReferenceEncode(dib, false)) << c.name << " with progress";
        ASSERT_EQ(Encode(dib, true), ReferenceEncode(dib, true)) << c.name << " interlaced";
    }
}

std::vector<std::uint8_t> EncodeWith(TLzwEncoder& encoder, const Dib& dib) {
    TMemoryStream out;
    encoder.Encode(out, dib.Width, dib.Height, dib.Bits, false, {}, dib.Pixels.data(), dib.CodeSize);
    return std::vector<std::uint8_t>(out.Memory(), out.Memory() + out.DataSize());
}

// Small pictures take compact tables; large ones take faster tables, which
// an encoder keeps and from then on uses for small pictures too. An encoder
// that has coded only small pictures, one that coded a large picture of the
// same kind first, and one that goes through every kind in turn, small and
// large, all write the reference's bytes (the small pictures fill the table
// several times).
TEST(LzwEncoder, CompactAndFastTablesWriteTheSameBytes) {
    struct Kind {
        int bits, codeSize;
        Content content;
    };
    const Kind kinds[] = {{1, 0, Content::Noise}, {1, 0, Content::Runs},    {4, 0, Content::Striped},
                          {8, 2, Content::Noise}, {8, 5, Content::Runs},    {8, 5, Content::Noise},
                          {8, 0, Content::Noise}, {8, 0, Content::Striped}, {8, 0, Content::Runs}};
    const auto picture = [](int width, int height, const Kind& kind, unsigned seed) {
        Dib dib = MakePicture(width, height, kind.bits, kind.content, seed);
        if (kind.codeSize == 0) return dib;
        Dib coded(width, height, kind.bits);
        coded.CodeSize = kind.codeSize;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) coded.Set(x, y, PixelOf(dib, x, y) % (1 << kind.codeSize));
        return coded;
    };
    TLzwEncoder inTurn;
    unsigned seed = 500;
    for (const Kind& kind : kinds) {
        const std::string name = std::to_string(kind.bits) + " bits, code size " + std::to_string(kind.codeSize) +
                                 ", content " + std::to_string(int(kind.content));
        const Dib small = picture(300, 180, kind, seed++), large = picture(900, 600, kind, seed++);
        const std::vector<std::uint8_t> expected = ReferenceEncode(small, false);
        const std::vector<std::uint8_t> expectedLarge = ReferenceEncode(large, false);
        TLzwEncoder compact, fast;
        ASSERT_EQ(EncodeWith(compact, small), expected) << name << ": compact";
        ASSERT_EQ(EncodeWith(fast, large), expectedLarge) << name << ": large";
        ASSERT_EQ(EncodeWith(fast, small), expected) << name << ": after a large picture";
        ASSERT_EQ(EncodeWith(inTurn, small), expected) << name << ": in turn";
        ASSERT_EQ(EncodeWith(inTurn, large), expectedLarge) << name << ": large in turn";
    }
}

// The hash table places a string by a hash of its pixels. Strings of three
// pixels whose hashes all point at the table's last slot pile up there and
// wrap around to its start; pictures made of them in shuffled order, large
// (the fast tables) and small (the compact ones), must still match the
// reference, with 8 bits and with a smaller code size.
TEST(LzwEncoder, StringsThatShareTheLastHashSlotMatchTheReference) {
    for (int codeSize : {8, 7}) {
        const std::uint32_t values = 1u << codeSize;
        std::vector<std::array<int, 3>> strings;
        for (std::uint32_t a = 0; a < values && strings.size() < 48; ++a)
            for (std::uint32_t b = 0; b < values && strings.size() < 48; ++b)
                for (std::uint32_t c = 0; c < values && strings.size() < 48; ++c) {
                    using lzw::RollStringHash;
                    // The top 15 bits: the last slot of the largest table and of every smaller one.
                    if (RollStringHash(RollStringHash(RollStringHash(0, a), b), c) >> 17 == 0x7FFF)
                        strings.push_back({int(a), int(b), int(c)});
                }
        ASSERT_EQ(strings.size(), 48u) << "code size " << codeSize;
        for (const auto& size : {std::pair{900, 600}, std::pair{300, 180}}) {
            Dib dib(size.first, size.second, 8);
            dib.CodeSize = codeSize == 8 ? 0 : codeSize;
            std::mt19937 random(11);
            const std::array<int, 3>* string = &strings[0];
            int at = 0;
            for (int y = 0; y < dib.Height; ++y)
                for (int x = 0; x < dib.Width; ++x) {
                    if (at == 3) {
                        string = &strings[random() % strings.size()];
                        at = 0;
                    }
                    dib.Set(x, y, (*string)[at++]);
                }
            ASSERT_EQ(Encode(dib), ReferenceEncode(dib, false))
                << size.first << "x" << size.second << " code size " << codeSize;
        }
    }
}

TEST(LzwEncoder, GiflibDecodesTheOutputToTheInputIndices) {
    const int sizes[][2] = {{1, 1}, {3, 5}, {17, 9}, {255, 3}, {100, 100}, {500, 300}};
    unsigned seed = 100;
    for (int bits : {1, 4, 8})
        for (const auto& size : sizes)
            for (Content content : {Content::Noise, Content::Runs, Content::FewColours, Content::Striped})
                for (bool interlaced : {false, true}) {
                    Dib dib = MakePicture(size[0], size[1], bits, content, seed++);
                    std::string error;
                    auto image = test::ReadWithGiflib(
                        test::WrapImageData(dib.Width, dib.Height, bits, interlaced, Encode(dib, interlaced)), &error);
                    ASSERT_TRUE(image) << error;
                    ASSERT_EQ(image->Frames.size(), 1u);
                    const auto& indices = image->Frames[0].Indices;
                    for (int y = 0; y < dib.Height; ++y)
                        for (int x = 0; x < dib.Width; ++x)
                            ASSERT_EQ(indices[static_cast<std::size_t>(y * dib.Width + x)], PixelOf(dib, x, y))
                                << "pixel " << x << "," << y << " of " << size[0] << "x" << size[1] << " bits " << bits
                                << (interlaced ? " interlaced" : "");
                }
}

// Walks the sub-block chain: every block but the last holds 255 bytes and the
// chain ends with the terminator right at the end of the data.
TEST(LzwEncoder, WritesFullSubBlocksAndOneTerminator) {
    Dib dib = MakePicture(300, 200, 8, Content::Noise, 7);
    std::vector<std::uint8_t> data = Encode(dib);
    std::size_t position = 1, blocks = 0;
    std::vector<int> lengths;
    while (position < data.size() && data[position] != 0) {
        lengths.push_back(data[position]);
        position += data[position] + 1u;
        ++blocks;
    }
    ASSERT_EQ(position, data.size() - 1);
    ASSERT_GT(blocks, 100u);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 255) << "block " << i;
}

// One colour only: strings grow by one pixel per code, so the table fills
// only after about 7.4 million pixels.
TEST(LzwEncoder, LongRunsClearTheTableAndStillDecode) {
    Dib dib(4000, 2000, 8);
    std::vector<std::uint8_t> data = Encode(dib);
    EXPECT_EQ(data, ReferenceEncode(dib, false));
    auto image = test::ReadWithGiflib(test::WrapImageData(dib.Width, dib.Height, 8, false, data));
    ASSERT_TRUE(image);
    for (std::uint8_t index : image->Frames[0].Indices) ASSERT_EQ(index, 0);
}

// A picture whose very last pixel fills the table: that pixel is written,
// then the clear code, then the pixel once more and the end code.
TEST(LzwEncoder, ALastPixelThatFillsTheTableIsWrittenAgainAfterTheClear) {
    Dib probe = MakePicture(1, 20000, 8, Content::Noise, 21);
    std::vector<long> clears;
    ReferenceEncode(probe, false, nullptr, &clears);
    ASSERT_FALSE(clears.empty());
    Dib dib(1, static_cast<int>(clears.front() + 1), 8);
    for (int y = 0; y < dib.Height; ++y) dib.Set(0, y, PixelOf(probe, 0, y));

    std::vector<int> codes;
    const std::vector<std::uint8_t> expected = ReferenceEncode(dib, false, &codes);
    const int last = PixelOf(dib, 0, dib.Height - 1);
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(std::vector<int>(codes.end() - 4, codes.end()), (std::vector<int>{last, 256, last, 257}));
    EXPECT_EQ(Encode(dib), expected);
    auto image = test::ReadWithGiflib(test::WrapImageData(1, dib.Height, 8, false, expected));
    ASSERT_TRUE(image);
    for (int y = 0; y < dib.Height; ++y) ASSERT_EQ(image->Frames[0].Indices[std::size_t(y)], PixelOf(dib, 0, y));
}

// The table filled by the first or by the last pixel of a row, in a picture
// large enough for the fast tables: with a progress handler every row is
// coded on its own, so the code that fills the table ends one row's coding
// or starts the next. The picture's pixels are a noise stream cut into rows
// of a width that puts one of the stream's clears on that edge.
TEST(LzwEncoder, ATableFilledAtARowsEdgeMatchesTheReference) {
    const int streamLength = 400 * 400;
    const Dib stream = MakePicture(1, streamLength, 8, Content::Noise, 31);
    std::vector<long> clears;
    ReferenceEncode(stream, false, nullptr, &clears);
    const TLzwProgress quiet = [](TProgressStage, std::uint8_t, const std::string&) {};
    for (const bool lastOfRow : {false, true}) {
        int width = 0;
        for (int w = 300; w <= 1024 && width == 0; ++w)
            for (const long clear : clears)
                if (clear < streamLength / w * w && clear % w == (lastOfRow ? w - 1 : 0)) width = w;
        ASSERT_GT(width, 0) << (lastOfRow ? "last" : "first") << " pixel of a row";
        Dib dib(width, streamLength / width, 8);
        for (int y = 0; y < dib.Height; ++y)
            for (int x = 0; x < dib.Width; ++x) dib.Set(x, y, PixelOf(stream, 0, y * width + x));
        const std::vector<std::uint8_t> expected = ReferenceEncode(dib, false);
        EXPECT_EQ(Encode(dib, false, quiet), expected) << "width " << width << " with progress";
        EXPECT_EQ(Encode(dib), expected) << "width " << width;
    }
}

struct ProgressCall {
    TProgressStage Stage;
    int Percent;
    std::string Message;
};

TEST(LzwEncoder, ReportsProgressPerRow) {
    std::vector<ProgressCall> calls;
    Dib dib = MakePicture(10, 4, 8, Content::Noise, 3);
    Encode(dib, false, [&](TProgressStage stage, std::uint8_t percent, const std::string& message) {
        calls.push_back({stage, percent, message});
    });
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].Stage, TProgressStage::psStarting);
    EXPECT_EQ(calls[0].Percent, 0);
    const int expected[] = {25, 50, 75, 100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[1 + i].Stage, TProgressStage::psRunning);
        EXPECT_EQ(calls[1 + i].Percent, expected[i]);
    }
    EXPECT_EQ(calls[5].Stage, TProgressStage::psEnding);
    EXPECT_EQ(calls[5].Percent, 100);
    EXPECT_EQ(calls[5].Message, "");
}

TEST(LzwEncoder, CancellationPassesOnAfterAFailingEndReport) {
    std::vector<ProgressCall> calls;
    Dib dib = MakePicture(10, 4, 8, Content::Noise, 3);
    TMemoryStream out;
    auto progress = [&](TProgressStage stage, std::uint8_t percent, const std::string& message) {
        calls.push_back({stage, percent, message});
        if (stage == TProgressStage::psRunning && percent == 50) throw EAbort();
    };
    EXPECT_THROW(EncodeLZW(out, dib.Width, dib.Height, 8, false, progress, dib.Pixels.data()), EAbort);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].Stage, TProgressStage::psEnding);
    EXPECT_EQ(calls[3].Percent, 0);
    EXPECT_EQ(calls[3].Message, EAbort().what());
    // The per-thread encoder is free again and gives the same result as before.
    EXPECT_EQ(Encode(dib), ReferenceEncode(dib, false));
}

TEST(LzwEncoder, AProgressHandlerMayEncodeAnotherPicture) {
    Dib outer = MakePicture(50, 20, 8, Content::Noise, 11);
    Dib inner = MakePicture(30, 30, 4, Content::Runs, 12);
    std::vector<std::uint8_t> innerResult;
    std::vector<std::uint8_t> outerResult =
        Encode(outer, false, [&](TProgressStage stage, std::uint8_t, const std::string&) {
            if (stage == TProgressStage::psRunning && innerResult.empty()) innerResult = Encode(inner);
        });
    EXPECT_EQ(outerResult, ReferenceEncode(outer, false));
    EXPECT_EQ(innerResult, ReferenceEncode(inner, false));
}

TEST(LzwEncoder, RefusesDepthsOtherThan1To8Indexed) {
    std::vector<std::uint8_t> pixels(64);
    TMemoryStream out;
    for (int bits : {0, 2, 16, 24, 32}) {
        try {
            EncodeLZW(out, 2, 2, bits, false, {}, pixels.data());
            ADD_FAILURE() << "bits " << bits << " accepted";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "GIF image encoding error");
        }
    }
    EXPECT_EQ(out.DataSize(), 0u);
}

// 8-bit pictures of few values take a smaller minimum code size: the data
// say so in their first byte, match the reference bit for bit (pictures
// large enough to clear the table several times) and decode to the same
// indices.
TEST(LzwEncoder, ASmallerMinimumCodeSizeDecodesToTheSameIndices) {
    unsigned seed = 900;
    for (int codeSize = 2; codeSize <= 8; ++codeSize)
        for (Content content : {Content::Noise, Content::Runs, Content::Striped}) {
            Dib dib(300, 100, 8);
            dib.CodeSize = codeSize;
            const Dib source = MakePicture(dib.Width, dib.Height, 8, content, seed++);
            for (int y = 0; y < dib.Height; ++y)
                for (int x = 0; x < dib.Width; ++x) dib.Set(x, y, PixelOf(source, x, y) % (1 << codeSize));
            const std::vector<std::uint8_t> data = Encode(dib);
            ASSERT_EQ(data[0], codeSize);
            ASSERT_EQ(data, ReferenceEncode(dib, false)) << "code size " << codeSize << " content " << int(content);
            std::string error;
            auto image = test::ReadWithGiflib(test::WrapImageData(dib.Width, dib.Height, 8, false, data), &error);
            ASSERT_TRUE(image) << error;
            for (int y = 0; y < dib.Height; ++y)
                for (int x = 0; x < dib.Width; ++x)
                    ASSERT_EQ(image->Frames[0].Indices[static_cast<std::size_t>(y * dib.Width + x)], PixelOf(dib, x, y))
                        << "code size " << codeSize;
        }
    // Only for 8-bit pictures, and only from 2 to 8.
    std::vector<std::uint8_t> pixels(64);
    TMemoryStream out;
    for (const auto& [bits, codeSize] : {std::pair{4, 3}, std::pair{8, 1}, std::pair{8, 9}})
        EXPECT_THROW(EncodeLZW(out, 2, 2, bits, false, {}, pixels.data(), codeSize), EInvalidGraphicOperation);
    EXPECT_EQ(out.DataSize(), 0u);
}

} // namespace
} // namespace vv
