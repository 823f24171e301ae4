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

constexpr std::uint32_t LastTableCode = 4094;  // the table is cleared once this code is assigned
constexpr int SubBlockBytes = 255;

inline std::uint32_t SlotOf(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - 13); }

} // namespace

TLzwEncoder::TLzwEncoder() = default;

void TLzwEncoder::ClearTable(std::uint32_t clearCode) {
    FTable.fill(EmptySlot);
    std::fill(FRecentChild.begin(), FRecentChild.begin() + clearCode, NoChild);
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
    tail[size++] = 0;  // terminator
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

// The state of the hot loop lives in locals so that it stays in registers.
void TLzwEncoder::EncodeRows(int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
                             const std::uint8_t* pixels) {
    const int initialCodeSize = bits == 1 ? 3 : bits + 1;
    const std::uint32_t clearCode = 1u << (initialCodeSize - 1);
    const std::uint32_t endCode = clearCode + 1;

    const std::uint8_t minimumCodeSize = static_cast<std::uint8_t>(initialCodeSize - 1);
    FOutput->WriteBuffer(&minimumCodeSize, 1);
    if (bits != 8) FRow.resize(static_cast<std::size_t>(width));
    // Room for the bytes that wait plus the worst a row can add: one code of
    // at most 12 bits per pixel and a few around each clear.
    const std::size_t rowReserve = 3 * static_cast<std::size_t>(width) + 64;
    if (FRaw.size() < RawFlushSize + rowReserve) FRaw.resize(RawFlushSize + rowReserve);

    std::uint8_t* const raw = FRaw.data();
    std::size_t rawCount = 0;
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;
    int codeSize = initialCodeSize;
    auto putCode = [&](std::uint32_t code) {
        bitBuffer |= std::uint64_t(code) << bitCount;
        bitCount += codeSize;
        if (bitCount >= 32) {
            std::uint8_t* out = raw + rawCount;
            out[0] = static_cast<std::uint8_t>(bitBuffer);
            out[1] = static_cast<std::uint8_t>(bitBuffer >> 8);
            out[2] = static_cast<std::uint8_t>(bitBuffer >> 16);
            out[3] = static_cast<std::uint8_t>(bitBuffer >> 24);
            rawCount += 4;
            bitBuffer >>= 32;
            bitCount -= 32;
        }
    };

    std::uint32_t* const table = FTable.data();
    std::uint32_t* const recentChild = FRecentChild.data();
    std::uint32_t lastCode = endCode;
    std::uint32_t maxCode = 1u << initialCodeSize;
    std::uint32_t prefix = 0;
    bool inString = false;
    putCode(clearCode);
    ClearTable(clearCode);
    if (progress) progress(TProgressStage::psStarting, 0, std::string());

    int pass = 0;
    for (int y = 0; y < height;) {
        if (rawCount >= RawFlushSize) rawCount = WriteSubBlocks(rawCount);
        const std::uint8_t* row = RowPixels(pixels, width, height, bits, y);
        int x = 0;
        if (!inString && width > 0) {
            prefix = row[x++];
            inString = true;
        }
        for (; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t recent = recentChild[prefix];
            if ((recent >> 16) == pixel) {
                prefix = recent & 0xFFFF;
                continue;
            }
            const std::uint32_t key = (prefix << 8) | pixel;
            std::uint32_t slot = SlotOf(key);
            std::uint32_t entry = table[slot];
            while ((entry >> 12) != key && entry != EmptySlot) {
                slot = (slot + 1) & (HashSize - 1);
                entry = table[slot];
            }
            if (entry != EmptySlot) {
                recentChild[prefix] = (pixel << 16) | (entry & 0xFFF);
                prefix = entry & 0xFFF;
                continue;
            }
            putCode(prefix);
            ++lastCode;
            table[slot] = (key << 12) | lastCode;
            recentChild[prefix] = (pixel << 16) | lastCode;
            recentChild[lastCode] = NoChild;
            prefix = pixel;
            if (lastCode >= maxCode) {
                maxCode <<= 1;
                ++codeSize;
            } else if (lastCode >= LastTableCode) {
                putCode(prefix);
                putCode(clearCode);
                lastCode = endCode;
                codeSize = initialCodeSize;
                maxCode = 1u << initialCodeSize;
                ClearTable(clearCode);
                // The next pixel starts a new string.
                if (++x < width) prefix = row[x];
                else inString = false;
            }
        }
        y = interlaced ? NextInterlacedRow(y, height, pass) : y + 1;
        if (progress)
            progress(TProgressStage::psRunning,
                     static_cast<std::uint8_t>(std::min<std::int64_t>(std::int64_t(y) * 100 / height, 100)),
                     std::string());
    }
    putCode(prefix);
    putCode(endCode);
    for (; bitCount > 0; bitCount -= 8, bitBuffer >>= 8) raw[rawCount++] = static_cast<std::uint8_t>(bitBuffer);
    WriteTail(rawCount);
}

void TLzwEncoder::Encode(TStream& output, int width, int height, int bits, bool interlaced,
                         const TLzwProgress& progress, const std::uint8_t* pixels) {
    if ((bits != 1 && bits != 4 && bits != 8) || width < 0 || height < 0 || (!pixels && width > 0 && height > 0))
        throw EInvalidGraphicOperation("GIF image encoding error");
    FOutput = &output;
    try {
        EncodeRows(width, height, bits, interlaced, progress, pixels);
    } catch (const std::exception& failure) {
        FOutput = nullptr;
        if (progress) {
            // The failure that is passing wins over one raised while reporting it.
            try {
                progress(TProgressStage::psEnding, 0, failure.what());
            } catch (...) {
            }
        }
        throw;
    }
    FOutput = nullptr;
    if (progress) progress(TProgressStage::psEnding, 100, std::string());
}

void EncodeLZW(TStream& output, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
               const std::uint8_t* pixels) {
    // A progress handler may start another encoding on this thread; that one
    // gets an encoder of its own instead of the one in use.
    thread_local TLzwEncoder encoder;
    thread_local bool inUse = false;
    if (inUse) {
        auto nested = std::make_unique<TLzwEncoder>();
        nested->Encode(output, width, height, bits, interlaced, progress, pixels);
        return;
    }
    inUse = true;
    try {
        encoder.Encode(output, width, height, bits, interlaced, progress, pixels);
    } catch (...) {
        inUse = false;
        throw;
    }
    inUse = false;
}

} // namespace vv
