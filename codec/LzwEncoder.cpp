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

inline std::uint32_t SlotOf(std::uint32_t key, int bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

} // namespace

TLzwEncoder::TLzwEncoder() = default;

void TLzwEncoder::ClearTable() {
    FTable.fill(EmptySlot);
    FRecentChild.fill(NoChild);
}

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
    std::uint8_t* out = FRow.data();
    if (bits == 4) {
        for (int x = 0; x + 1 < width; x += 2) {
            out[x] = row[x >> 1] >> 4;
            out[x + 1] = row[x >> 1] & 0x0F;
        }
        if (width & 1) out[width - 1] = row[width >> 1] >> 4;
    } else {
        for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return out;
}

// The state of the hot loops lives in locals so that it stays in registers.
//
// Two loops share the work. Where strings run long (flat areas), most pixels
// continue a string the way it continued the last time: the recent-child
// table answers them with one load and a branch the processor predicts well.
// Elsewhere (noise, dithered photographs) whether a string continues is a
// coin toss for the branch predictor, so that loop decides without
// branches: the hash probe runs for every pixel and the outcome selects what
// is written. Each row takes the loop that suits the codes per pixel of the
// row before; both write exactly the same codes.
void TLzwEncoder::EncodeRows(int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
                             const std::uint8_t* pixels, int requestedCodeSize) {
    const int initialCodeSize = requestedCodeSize > 0 ? requestedCodeSize + 1 : bits == 1 ? 3 : bits + 1;
    const std::uint32_t clearCode = 1u << (initialCodeSize - 1);
    const std::uint32_t endCode = clearCode + 1;

    const std::uint8_t minimumCodeSize = static_cast<std::uint8_t>(initialCodeSize - 1);
    FOutput->WriteBuffer(&minimumCodeSize, 1);
    if (bits != 8) FRow.resize(static_cast<std::size_t>(width));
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

    std::uint32_t* const table = FTable.data();
    std::uint32_t* const recentChild = FRecentChild.data();
    std::uint32_t lastCode = endCode;
    std::uint32_t maxCode = 1u << initialCodeSize;
    // The next code assignment that grows the code size or fills the table.
    std::uint32_t threshold = std::min(maxCode, LastTableCode);
    std::uint32_t prefix = 0;
    bool inString = false;
    std::size_t codes = 0;
    putCode(clearCode);
    ClearTable();
    if (progress) progress(TProgressStage::psStarting, 0, std::string());

    // Probes for (prefix, pixel); returns the slot holding it or the empty slot where it belongs.
    auto probe = [&](std::uint32_t key) {
        std::uint32_t slot = SlotOf(key, HashBits);
        while (table[slot] != EmptySlot && (table[slot] >> 12) != key) slot = (slot + 1) & (HashSize - 1);
        return slot;
    };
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
            ClearTable();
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
            const std::uint32_t recent = recentChild[prefix];
            if ((recent >> 16) == pixel) {
                prefix = recent & 0xFFFF;
                continue;
            }
            const std::uint32_t key = (prefix << 8) | pixel;
            const std::uint32_t slot = probe(key);
            const std::uint32_t entry = table[slot];
            if (entry != EmptySlot) {
                recentChild[prefix] = (pixel << 16) | (entry & 0xFFF);
                prefix = entry & 0xFFF;
                continue;
            }
            putCode(prefix);
            ++codes;
            ++lastCode;
            table[slot] = (key << 12) | lastCode;
            recentChild[prefix] = (pixel << 16) | lastCode;
            prefix = pixel;
            if (lastCode >= threshold) thresholdReached(row, x);
        }
    };
    auto encodeMixedRow = [&](const std::uint8_t* row, int x) {
        for (; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t key = (prefix << 8) | pixel;
            const std::uint32_t slot = probe(key);
            const std::uint32_t entry = table[slot];
            const bool found = entry != EmptySlot;
            const std::uint32_t nextCode = lastCode + 1;
            putBits(found ? 0u : prefix, found ? 0 : codeSize);
            codes += !found;
            table[slot] = found ? entry : ((key << 12) | nextCode);
            lastCode = found ? lastCode : nextCode;
            prefix = found ? (entry & 0xFFF) : pixel;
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
    try {
        EncodeRows(width, height, bits, interlaced, progress, pixels, minimumCodeSize);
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
