// The LZW decoder's fast loop against its table walk: both must give the same
// rows, damage flag, failure, stream position and progress reports on any
// stream, well-formed or damaged.
#include "GifTestSupport.h"

#include "codec/LzwDecoder.h"
#include "codec/LzwEncoder.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace vv::test {
namespace {

// Codes drawn at random with the widths a decoder reads them at: pixels,
// strings of the table (mostly recent, long ones), the code not yet in the
// table, codes beyond it, clear codes anywhere and now and then an end code.
class RandomCodes {
public:
    // Reset sets the starting width, next free code and start-of-table flag. FClear is 1 <<
    // minCodeSize, so a minimum code size of 2 gives clear 4, end 5 and first free entry 6. With
    // clears false, Next never draws a clear code, so a long stream can fill the table.
    RandomCodes(int minCodeSize, std::mt19937& random, bool clears = true)
        : FMinCodeSize(minCodeSize), FClear(1u << minCodeSize), FClears(clears), FRandom(random) {
        Reset();
    }

    // Makes count codes. With earlyEnd, the code at a random index is replaced by the end code,
    // and the codes after it are still written. Put counts that end code like any other code, so
    // it grows the widths. withEnd appends one more end code before PackCodes packs the codes at
    // their recorded widths.
    Bytes Make(std::size_t count, bool earlyEnd, bool withEnd) {
        const std::size_t endAt = earlyEnd ? Below(count) : count;
        for (std::size_t i = 0; i < count; ++i) Put(i == endAt ? FClear + 1 : Next());
        if (withEnd) Put(FClear + 1);
        return PackCodes(FMinCodeSize, FCodes);
    }

    // FFilled is never cleared by Reset, so this reports whether next free reached 4096 at any
    // point in the stream, even if a clear came later.
    bool FilledTheTable() const { return FFilled; }

private:
    // Returns 0 for n == 0, so callers may pass an empty range without dividing by zero.
    unsigned Below(std::size_t n) { return n == 0 ? 0 : static_cast<unsigned>(FRandom() % n); }

    // Out of 100 rolls: 0–1 give a clear code (if enabled). Below 6, a code from next free + 1 up
    // to the width's limit, which no table holds yet. Right after a clear, or below 40, a pixel
    // below the clear code. Below 55, while the table has room, the next free code itself.
    // Otherwise one of the last 48 entries. Example: clear 4, next free 10 gives 4 entries, so 9 -
    // Below(4) picks 6 to 9.
    unsigned Next() {
        const unsigned limit = 1u << FWidth;
        const unsigned roll = Below(100);
        if (roll < 2 && FClears) return FClear;
        if (roll < 6 && FNextFree + 1 < limit) return FNextFree + 1 + Below(limit - FNextFree - 1);
        if (FStartOfTable || roll < 40) return Below(FClear);
        if (roll < 55 && FNextFree < 4096) return FNextFree;
        const unsigned entries = FNextFree - (FClear + 2);
        // No entries yet (next free still clear + 2), so there is no recent string to pick and a
        // pixel is used instead.
        if (entries == 0) return Below(FClear);
        return FNextFree - 1 - Below(std::min(entries, 48u));
    }

    // Mirrors the decoder's table: a clear resets it, and the first code after a clear adds no
    // entry. Every other code, including end codes and codes beyond the table, adds one entry
    // until 4096. Example with clear 4 at width 3: next free goes 6, 7, 8. Reaching 8 = 1 << 3
    // makes the following code 4 bits wide. The width stops at 12.
    void Put(unsigned code) {
        FCodes.emplace_back(code, FWidth);
        if (code == FClear) {
            Reset();
        } else if (FStartOfTable) {
            FStartOfTable = false;
        } else if (FNextFree < 4096) {
            if (++FNextFree >= (1u << FWidth) && FWidth < 12) ++FWidth;
            FFilled = FFilled || FNextFree == 4096;
        }
    }

    // Next free starts at clear + 2 because the clear and end codes take the two values after the
    // pixels.
    void Reset() {
        FWidth = FMinCodeSize + 1;
        FNextFree = FClear + 2;
        FStartOfTable = true;
    }

    const int FMinCodeSize;
    const unsigned FClear;
    const bool FClears;
    std::mt19937& FRandom;
    // Each code paired with the bit width it is packed at.
    std::vector<std::pair<unsigned, int>> FCodes;
    int FWidth = 0;
    unsigned FNextFree = 0;
    // True until the first code after a clear; Next draws that code as a pixel, and Put adds no
    // entry for it.
    bool FStartOfTable = true;
    bool FFilled = false;
};

// Well-formed data of our encoder for a picture of few colours: long strings
// that run on into the next rows.
Bytes EncodedFewColours(int width, int height, int bits, std::mt19937& random) {
    // The buffer holds whole DIB rows, padding included, so the runs below also flow through
    // padding bytes into the next row.
    const std::size_t stride = static_cast<std::size_t>(DibStride(width, bits));
    Bytes rows(stride * static_cast<std::size_t>(height), 0);
    // Each byte turns random with a chance of 1 in 4 to 1 in 16 and otherwise copies the byte
    // before it. For 1- and 4-bit depths a byte holds several pixels.
    const unsigned runs = 1 + random() % 4;
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = random() % (runs * 4) == 0 ? static_cast<std::uint8_t>(random()) : (i > 0 ? rows[i - 1] : 0);
    TMemoryStream out;
    EncodeLZW(out, width, height, bits, false, {}, rows.data());
    return Bytes(out.Memory(), out.Memory() + out.DataSize());
}

// Well-formed data of our encoder for noise of 256 colours: strings of one to
// three pixels, several bits per pixel, the table full again and again.
Bytes EncodedNoise(int width, int height, std::mt19937& random) {
    // Every byte random, so at 8 bits per pixel few strings repeat and codes cover few pixels
    // each.
    Bytes rows(static_cast<std::size_t>(DibStride(width, 8)) * static_cast<std::size_t>(height));
    for (auto& pixel : rows) pixel = static_cast<std::uint8_t>(random());
    TMemoryStream out;
    EncodeLZW(out, width, height, 8, false, {}, rows.data());
    return Bytes(out.Memory(), out.Memory() + out.DataSize());
}

// A cut anywhere (with or without the terminator), or one byte changed.
void Damage(Bytes& data, std::mt19937& random) {
    // Case 0 cuts to a length from 1 to size - 1, case 1 XORs one byte with a value from 1 to 255
    // so it surely changes, and cases 2 and 3 keep about half the streams whole.
    switch (random() % 4) {
    case 0: data.resize(1 + random() % (data.size() - 1)); break;
    case 1: data[random() % data.size()] ^= static_cast<std::uint8_t>(1 + random() % 255); break;
    default: break; // left whole
    }
}

// Everything the two loops must agree on.
struct Outcome {
    Bytes Rows;
    bool Damaged = false;
    std::string Failure;
    // Read after the decode returns or throws, so a failure must also stop both loops at the same
    // byte.
    std::int64_t Position = 0;
    // Each report flattened to "stage percent message", so the lists compare with ==.
    std::vector<std::string> Progress;
};

struct Shape {
    int Width, Height, Bits;
    bool Interlaced, Accept;
};

// Decodes a fresh copy of the data with the given loop. Only Exception is caught and its message
// kept; any other exception passes out of the test.
Outcome Run(const Bytes& data, const Shape& shape, TLzwLoop loop) {
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), data.size());
    stream.SetPosition(0);
    Outcome out;
    // Garbage to start with: the decoder writes every byte.
    out.Rows.assign(static_cast<std::size_t>(DibStride(shape.Width, shape.Bits)) * shape.Height, 0xA5);
    const TLzwProgress progress = [&](TProgressStage stage, std::uint8_t percent, const std::string& message) {
        out.Progress.push_back(std::to_string(static_cast<int>(stage)) + " " + std::to_string(percent) + " " + message);
    };
    try {
        out.Damaged = DecodeLZW(stream, shape.Width, shape.Height, shape.Bits, shape.Interlaced, progress,
                                out.Rows.data(), shape.Accept, loop);
    } catch (const Exception& e) {
        out.Failure = e.Message();
    }
    out.Position = stream.Position();
    return out;
}

// Prints the shape and every data byte in decimal, so a failing stream can be rebuilt from the
// log.
std::string Describe(const Shape& s, const Bytes& data) {
    std::ostringstream text;
    text << s.Width << "x" << s.Height << " bits " << s.Bits << (s.Interlaced ? " interlaced" : "")
         << (s.Accept ? "" : " refusing damage") << ", data";
    for (std::uint8_t b : data) text << ' ' << int(b);
    return text.str();
}

// Counts what the streams led to, so that the comparison is known to cover
// whole, damaged and refused frames.
struct Coverage {
    int Whole = 0, Damaged = 0, Failed = 0;
};

// One combined expectation prints the stream once. The separate expectations run only on a
// mismatch, to show which part differs, and the rows report just their first differing byte. The
// buffers are the same size because both runs use one shape.
void ExpectSameOutcome(const Bytes& data, const Shape& shape, Coverage& coverage) {
    const Outcome fast = Run(data, shape, TLzwLoop::Fastest);
    const Outcome walked = Run(data, shape, TLzwLoop::Walking);
    const bool same = fast.Rows == walked.Rows && fast.Damaged == walked.Damaged && fast.Failure == walked.Failure &&
                      fast.Position == walked.Position && fast.Progress == walked.Progress;
    EXPECT_TRUE(same) << Describe(shape, data);
    if (!same) {
        EXPECT_EQ(fast.Failure, walked.Failure);
        EXPECT_EQ(fast.Damaged, walked.Damaged);
        EXPECT_EQ(fast.Position, walked.Position);
        EXPECT_EQ(fast.Progress, walked.Progress);
        for (std::size_t i = 0; i < fast.Rows.size(); ++i)
            if (fast.Rows[i] != walked.Rows[i]) {
                ADD_FAILURE() << "first different byte " << i << ": " << int(fast.Rows[i]) << " instead of "
                              << int(walked.Rows[i]);
                break;
            }
    }
    // Counted by the walking loop's outcome, a failure taking precedence over the damage flag.
    if (!walked.Failure.empty())
        ++coverage.Failed;
    else if (walked.Damaged)
        ++coverage.Damaged;
    else
        ++coverage.Whole;
}

// Widths on either side of 8, 16 and 32 pixels put row ends at many bit and byte offsets within
// the stride.
constexpr int Widths[] = {1, 2, 3, 7, 8, 15, 16, 17, 31, 33, 64, 100, 257};

// 3 depths × 7 code sizes × 2 × 2 × 12 gives 1008 streams from a fixed seed, so each run sees the
// same data.
TEST(LzwDecoderLoops, AgreeOnRandomAndDamagedCodes) {
    std::mt19937 random(20241215);
    Coverage coverage;
    for (int bits : {1, 4, 8})
        for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize)
            for (bool interlaced : {false, true})
                for (bool accept : {true, false})
                    for (int i = 0; i < 12; ++i) {
                        const Shape shape{Widths[random() % std::size(Widths)], 1 + static_cast<int>(random() % 12),
                                          bits, interlaced, accept};
                        const std::size_t pixels = static_cast<std::size_t>(shape.Width) * shape.Height;
                        RandomCodes codes(minCodeSize, random);
                        Bytes data =
                            codes.Make(1 + random() % (pixels + pixels / 4), random() % 5 == 0, random() % 4 != 0);
                        Damage(data, random);
                        ExpectSameOutcome(data, shape, coverage);
                    }
    EXPECT_GT(coverage.Whole, 100);
    EXPECT_GT(coverage.Damaged, 100);
    EXPECT_GT(coverage.Failed, 100);
}

TEST(LzwDecoderLoops, AgreeOnLongStringsAcrossRowsAndAFullTable) {
    std::mt19937 random(7);
    Coverage coverage;
    for (int encodedBits : {1, 4, 8})
        for (int bits : {1, 4, 8})
            for (bool interlaced : {false, true})
                for (int i = 0; i < 8; ++i) {
                    // Widths are the list's values plus 0 to 2 and heights 1 to 40; damage is
                    // accepted or refused at random.
                    const Shape shape{Widths[random() % std::size(Widths)] + static_cast<int>(random() % 3),
                                      1 + static_cast<int>(random() % 40), bits, interlaced, random() % 2 == 0};
                    // Encoded at encodedBits but decoded at bits, so the stream's code size may
                    // differ from the depth of the rows it fills.
                    Bytes data = EncodedFewColours(shape.Width, shape.Height, encodedBits, random);
                    Damage(data, random);
                    ExpectSameOutcome(data, shape, coverage);
                }
    // Enough codes to fill the table and go on at 12 bits, over many
    // sub-blocks and progress reports, at every depth.
    for (int bits : {1, 4, 8})
        for (int minCodeSize : {2, 5, 8})
            for (bool interlaced : {false, true}) {
                // Clear codes off, so the 9000 codes run the table up to 4096 and then stay at 12
                // bits.
                RandomCodes codes(minCodeSize, random, false);
                const Shape shape{403, 197, bits, interlaced, true};
                ExpectSameOutcome(codes.Make(9000, false, true), shape, coverage);
                EXPECT_TRUE(codes.FilledTheTable());
            }
    EXPECT_GT(coverage.Whole, 50);
    EXPECT_GT(coverage.Damaged + coverage.Failed, 25);
}

// 36 streams of noise coded at 8 bits, decoded into 1-, 4- and 8-bit rows, with heights from 20 to
// 99.
TEST(LzwDecoderLoops, AgreeOnNoiseOfShortStrings) {
    std::mt19937 random(11);
    Coverage coverage;
    for (int bits : {1, 4, 8})
        for (bool interlaced : {false, true})
            for (int i = 0; i < 6; ++i) {
                const Shape shape{Widths[random() % std::size(Widths)] + static_cast<int>(random() % 3),
                                  20 + static_cast<int>(random() % 80), bits, interlaced, random() % 2 == 0};
                Bytes data = EncodedNoise(shape.Width, shape.Height, random);
                Damage(data, random);
                ExpectSameOutcome(data, shape, coverage);
            }
    EXPECT_GT(coverage.Whole, 10);
    EXPECT_GT(coverage.Damaged + coverage.Failed, 5);
}

} // namespace
} // namespace vv::test
