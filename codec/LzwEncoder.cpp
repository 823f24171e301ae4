#include "LzwEncoder.h"

#include "LzwCommon.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vv {

namespace {

constexpr std::uint32_t LastTableCode = 4094; // the table is cleared once this code is assigned
constexpr int SubBlockBytes = 255;
constexpr int HashBits = 14;
constexpr std::uint32_t HashSize = 1u << HashBits;
constexpr std::uint32_t EmptySlot = 0xFFFFFFFFu;
constexpr std::uint32_t NoChild = 0xFFFFFFFFu;
constexpr std::uint32_t CodeMask = 0xFFF;
// Pixels of at most this many bits take the direct table.
constexpr int DirectPixelBits = 5;
// Direct table entries hold the generation above the code.
constexpr unsigned GenerationShift = 12;
constexpr std::uint32_t GenerationLimit = 1u << (32 - GenerationShift);

// A dictionary slot: where the entry for (prefix, pixel) is or belongs, and
// what it holds.
struct TSlot {
    std::uint32_t* At;
    std::uint32_t Entry;
    bool Found;
};

// Open addressing with linear probing, keyed by (prefix, pixel); any pixel
// of 8 bits. The loop for long strings first asks the recent-child table.
class THashDictionary {
public:
    static constexpr bool Direct = false;
    THashDictionary(std::uint32_t* table, std::uint32_t* recentChild) : RecentChild(recentChild), FTable(table) {}
    void Clear() {
        std::fill_n(FTable, HashSize, EmptySlot);
        std::fill_n(RecentChild, 4096, NoChild);
    }
    TSlot Find(std::uint32_t prefix, std::uint32_t pixel) const {
        const std::uint32_t key = prefix << 8 | pixel;
        std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - HashBits);
        while (FTable[slot] != EmptySlot && (FTable[slot] >> 12) != key) slot = (slot + 1) & (HashSize - 1);
        return {FTable + slot, FTable[slot], FTable[slot] != EmptySlot};
    }
    std::uint32_t EntryFor(std::uint32_t prefix, std::uint32_t pixel, std::uint32_t code) const {
        return (prefix << 8 | pixel) << 12 | code;
    }
    static std::uint32_t CodeOf(std::uint32_t entry) { return entry & CodeMask; }

    std::uint32_t* const RecentChild;

private:
    std::uint32_t* FTable;
};

// A table indexed by prefix and pixel together: one load per pixel, and a
// clear only starts a new generation. The pixel's bits in the index are a
// constant so that the index costs no variable shift.
template <unsigned IndexBits> class TDirectDictionary {
public:
    static constexpr bool Direct = true;
    TDirectDictionary(std::uint32_t* children, std::uint32_t& generation)
        : FChildren(children), FGeneration(generation) {}
    void Clear() {
        if (++FGeneration == GenerationLimit) {
            std::fill_n(FChildren, std::size_t(4096) << DirectPixelBits, 0u);
            FGeneration = 1;
        }
        FStamp = FGeneration << GenerationShift;
    }
    TSlot Find(std::uint32_t prefix, std::uint32_t pixel) const {
        std::uint32_t* at = FChildren + (prefix << IndexBits | pixel);
        const std::uint32_t entry = *at;
        return {at, entry, entry >> GenerationShift == FGeneration};
    }
    std::uint32_t EntryFor(std::uint32_t, std::uint32_t, std::uint32_t code) const { return FStamp | code; }
    static std::uint32_t CodeOf(std::uint32_t entry) { return entry & CodeMask; }

private:
    std::uint32_t* FChildren;
    std::uint32_t& FGeneration;
    std::uint32_t FStamp = 0;
};

// The 8 pixels of a byte of a 1-bit row, first pixel in the low byte.
struct TBitUnpacking {
    std::uint64_t Pixels[256];
    TBitUnpacking() {
        for (unsigned b = 0; b < 256; ++b) {
            Pixels[b] = 0;
            for (unsigned i = 0; i < 8; ++i) Pixels[b] |= std::uint64_t((b >> (7 - i)) & 1) << (8 * i);
        }
    }
};
const TBitUnpacking BitUnpacking;

} // namespace

TLzwEncoder::TLzwEncoder() : FTable(HashSize), FRecentChild(4096) {}

std::size_t TLzwEncoder::WriteSubBlocks(std::size_t count) {
    const std::size_t blocks = count / SubBlockBytes;
    if (blocks == 0) return count;
    FFramed.resize(blocks * (SubBlockBytes + 1));
    std::uint8_t* framed = FFramed.data();
    for (std::size_t i = 0; i < blocks; ++i) {
        *framed++ = SubBlockBytes;
        std::memcpy(framed, FRaw.data() + i * SubBlockBytes, SubBlockBytes);
        framed += SubBlockBytes;
    }
    FOutput->WriteBuffer(FFramed.data(), FFramed.size());
    const std::size_t rest = count - blocks * SubBlockBytes;
    std::memmove(FRaw.data(), FRaw.data() + blocks * SubBlockBytes, rest);
    return rest;
}

void TLzwEncoder::WriteTail(std::size_t count) {
    count = WriteSubBlocks(count);
    std::uint8_t tail[SubBlockBytes + 2];
    std::size_t size = 0;
    if (count > 0) {
        tail[size++] = static_cast<std::uint8_t>(count);
        std::memcpy(tail + size, FRaw.data(), count);
        size += count;
    }
    tail[size++] = 0; // terminator
    FOutput->WriteBuffer(tail, size);
}

const std::uint8_t* TLzwEncoder::RowPixels(const std::uint8_t* pixels, int width, int height, int bits, int y) {
    const std::uint8_t* row =
        pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(DibStride(width, bits));
    if (bits == 8) return row;
    // Whole bytes at a time: the row buffer has room for the pixels of the
    // last byte past the width.
    std::uint8_t* out = FRow.data();
    const int bytes = (width * bits + 7) / 8;
    if (bits == 4) {
        for (int i = 0; i < bytes; ++i) {
            out[2 * i] = row[i] >> 4;
            out[2 * i + 1] = row[i] & 0x0F;
        }
    } else {
        for (int i = 0; i < bytes; ++i) std::memcpy(out + 8 * i, &BitUnpacking.Pixels[row[i]], 8);
    }
    return out;
}

// The state of the hot loops lives in locals so that it stays in registers.
//
// Two loops share the work. Where strings run long (flat areas), most pixels
// continue a string, a branch the processor predicts well; with the hash
// table, most continue it the way they did the last time, which the
// recent-child table answers with one load. Elsewhere (noise, dithered
// photographs) whether a string continues is a coin toss for the branch
// predictor, so that loop decides without branches: the lookup runs for
// every pixel and the outcome selects what is written. Each row takes the
// loop that suits the codes per pixel of the row before; both write exactly
// the same codes.
template <class TDictionary>
void TLzwEncoder::EncodeRows(TDictionary dictionary, int width, int height, int bits, bool interlaced,
                             const TLzwProgress& progress, const std::uint8_t* pixels, int initialCodeSize) {
    const std::uint32_t clearCode = 1u << (initialCodeSize - 1);
    const std::uint32_t endCode = clearCode + 1;

    const std::uint8_t minimumCodeSize = static_cast<std::uint8_t>(initialCodeSize - 1);
    FOutput->WriteBuffer(&minimumCodeSize, 1);
    if (bits != 8) FRow.resize(static_cast<std::size_t>(width) + 8);
    // Room for the bytes that wait plus the worst a row can add: one code of
    // at most 12 bits per pixel, a few around each clear, and the 8 bytes
    // every store of the bit buffer touches.
    const std::size_t rowReserve = 3 * static_cast<std::size_t>(width) + 64;
    if (FRaw.size() < RawFlushSize + rowReserve) FRaw.resize(RawFlushSize + rowReserve);

    std::uint8_t* const raw = FRaw.data();
    std::size_t rawCount = 0;
    std::uint64_t bitBuffer = 0; // bits not yet complete bytes, lowest first
    int bitCount = 0;            // 0 to 7 between codes
    int codeSize = initialCodeSize;
    // Appends the low size bits of code (nothing when size is 0).
    auto putBits = [&](std::uint32_t code, int size) {
        bitBuffer |= std::uint64_t(code) << bitCount;
        bitCount += size;
        std::memcpy(raw + rawCount, &bitBuffer, sizeof bitBuffer);
        const int bytes = bitCount >> 3;
        rawCount += static_cast<std::size_t>(bytes);
        bitBuffer >>= 8 * bytes;
        bitCount &= 7;
    };
    auto putCode = [&](std::uint32_t code) { putBits(code, codeSize); };

    std::uint32_t lastCode = endCode;
    std::uint32_t maxCode = 1u << initialCodeSize;
    // The next code assignment that grows the code size or fills the table.
    std::uint32_t threshold = std::min(maxCode, LastTableCode);
    std::uint32_t prefix = 0;
    bool inString = false;
    std::size_t codes = 0;
    putCode(clearCode);
    dictionary.Clear();
    if (progress) progress(TProgressStage::psStarting, 0, std::string());

    // After lastCode was assigned at threshold: a wider code size, or a full
    // table that is cleared after the pixel that filled it is written.
    auto thresholdReached = [&](const std::uint8_t* row, int& x) {
        if (lastCode >= maxCode) {
            maxCode <<= 1;
            ++codeSize;
        } else {
            putCode(prefix);
            putCode(clearCode);
            lastCode = endCode;
            codeSize = initialCodeSize;
            maxCode = 1u << initialCodeSize;
            dictionary.Clear();
            // The next pixel starts a new string.
            if (++x < width)
                prefix = row[x];
            else
                inString = false;
        }
        threshold = std::min(maxCode, LastTableCode);
    };
    auto encodeRunRow = [&](const std::uint8_t* row, int x) {
        for (; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            if constexpr (!TDictionary::Direct) {
                const std::uint32_t recent = dictionary.RecentChild[prefix];
                if ((recent >> 16) == pixel) {
                    prefix = recent & 0xFFFF;
                    continue;
                }
            }
            const TSlot slot = dictionary.Find(prefix, pixel);
            if (slot.Found) {
                if constexpr (!TDictionary::Direct)
                    dictionary.RecentChild[prefix] = (pixel << 16) | dictionary.CodeOf(slot.Entry);
                prefix = dictionary.CodeOf(slot.Entry);
                continue;
            }
            putCode(prefix);
            ++codes;
            ++lastCode;
            *slot.At = dictionary.EntryFor(prefix, pixel, lastCode);
            if constexpr (!TDictionary::Direct) dictionary.RecentChild[prefix] = (pixel << 16) | lastCode;
            prefix = pixel;
            if (lastCode >= threshold) thresholdReached(row, x);
        }
    };
    auto encodeMixedRow = [&](const std::uint8_t* row, int x) {
        for (; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            const TSlot slot = dictionary.Find(prefix, pixel);
            const bool found = slot.Found;
            const std::uint32_t nextCode = lastCode + 1;
            putBits(found ? 0u : prefix, found ? 0 : codeSize);
            codes += !found;
            *slot.At = found ? slot.Entry : dictionary.EntryFor(prefix, pixel, nextCode);
            lastCode = found ? lastCode : nextCode;
            prefix = found ? dictionary.CodeOf(slot.Entry) : pixel;
            if (lastCode >= threshold) thresholdReached(row, x);
        }
    };

    bool longStrings = false;
    int pass = 0;
    for (int y = 0; y < height;) {
        if (rawCount >= RawFlushSize) rawCount = WriteSubBlocks(rawCount);
        const std::uint8_t* row = RowPixels(pixels, width, height, bits, y);
        int x = 0;
        if (!inString && width > 0) {
            prefix = row[x++];
            inString = true;
        }
        const std::size_t codesBefore = codes;
        if (longStrings)
            encodeRunRow(row, x);
        else
            encodeMixedRow(row, x);
        longStrings = (codes - codesBefore) * 8 < static_cast<std::size_t>(width);

        y = interlaced ? NextInterlacedRow(y, height, pass) : y + 1;
        if (progress)
            progress(TProgressStage::psRunning,
                     static_cast<std::uint8_t>(std::min<std::int64_t>(std::int64_t(y) * 100 / height, 100)),
                     std::string());
    }
    putCode(prefix);
    putCode(endCode);
    if (bitCount > 0) raw[rawCount++] = static_cast<std::uint8_t>(bitBuffer);
    WriteTail(rawCount);
}

void TLzwEncoder::Encode(TStream& output, int width, int height, int bits, bool interlaced,
                         const TLzwProgress& progress, const std::uint8_t* pixels, int minimumCodeSize) {
    if ((bits != 1 && bits != 4 && bits != 8) || width < 0 || height < 0 || (!pixels && width > 0 && height > 0) ||
        (minimumCodeSize != 0 && (bits != 8 || minimumCodeSize < 2 || minimumCodeSize > 8)))
        throw EInvalidGraphicOperation("GIF image encoding error");
    FOutput = &output;
    const int pixelBits = minimumCodeSize > 0 ? minimumCodeSize : bits == 1 ? 2 : bits;
    try {
        if (pixelBits <= DirectPixelBits && FChildren.empty()) FChildren.resize(std::size_t(4096) << DirectPixelBits);
        const auto encodeWith = [&](auto dictionary) {
            EncodeRows(dictionary, width, height, bits, interlaced, progress, pixels, pixelBits + 1);
        };
        if (bits == 1) {
            // Pixels of 1 bit under codes of 2: half the table, which stays in the fastest cache.
            encodeWith(TDirectDictionary<1>(FChildren.data(), FGeneration));
        } else if (pixelBits == 2) {
            encodeWith(TDirectDictionary<2>(FChildren.data(), FGeneration));
        } else if (pixelBits == 3) {
            encodeWith(TDirectDictionary<3>(FChildren.data(), FGeneration));
        } else if (pixelBits == 4) {
            encodeWith(TDirectDictionary<4>(FChildren.data(), FGeneration));
        } else if (pixelBits == 5) {
            encodeWith(TDirectDictionary<5>(FChildren.data(), FGeneration));
        } else {
            encodeWith(THashDictionary(FTable.data(), FRecentChild.data()));
        }
    } catch (const std::exception& failure) {
        FOutput = nullptr;
        if (progress) {
            // The failure that is passing wins over one raised while reporting it.
            try {
                progress(TProgressStage::psEnding, 0, failure.what());
            } catch (...) {}
        }
        throw;
    }
    FOutput = nullptr;
    if (progress) progress(TProgressStage::psEnding, 100, std::string());
}

void EncodeLZW(TStream& output, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
               const std::uint8_t* pixels, int minimumCodeSize) {
    TLzwCoderLease<TLzwEncoder> encoder;
    encoder->Encode(output, width, height, bits, interlaced, progress, pixels, minimumCodeSize);
}

} // namespace vv
