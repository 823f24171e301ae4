#include "LzwEncoder.h"

#include "LzwCommon.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <memory>

namespace vv {

namespace {

constexpr std::uint32_t LastTableCode = 4094;  // the table is cleared once this code is assigned
constexpr int SubBlockBytes = 255;

inline std::uint32_t SlotOf(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - 13); }

} // namespace

TLzwEncoder::TLzwEncoder() : FStage(StageBlocks * (SubBlockBytes + 1) + 2) {}

void TLzwEncoder::ClearTable() { FTable.fill(EmptySlot); }

void TLzwEncoder::PutByte(std::uint8_t value) {
    FStage[FStagePos++] = value;
    if (++FBlockFill == SubBlockBytes) {
        FStage[FBlockStart] = SubBlockBytes;
        FBlockStart = FStagePos++;
        FBlockFill = 0;
        if (FStagePos + SubBlockBytes + 1 > FStage.size()) FlushStage();
    }
}

void TLzwEncoder::PutCode(std::uint32_t code) {
    FBitBuffer |= std::uint64_t(code) << FBitCount;
    FBitCount += FCodeSize;
    while (FBitCount >= 8) {
        PutByte(static_cast<std::uint8_t>(FBitBuffer));
        FBitBuffer >>= 8;
        FBitCount -= 8;
    }
}

// Hands every complete sub-block to the output; the block being filled is
// empty whenever this runs, so only its length byte moves to the front.
void TLzwEncoder::FlushStage() {
    FOutput->WriteBuffer(FStage.data(), FBlockStart);
    FBlockStart = 0;
    FStagePos = 1;
}

void TLzwEncoder::Finish() {
    if (FBitCount > 0) PutByte(static_cast<std::uint8_t>(FBitBuffer));
    FBitBuffer = 0;
    FBitCount = 0;
    std::size_t end = FBlockStart;
    if (FBlockFill > 0) {
        FStage[FBlockStart] = static_cast<std::uint8_t>(FBlockFill);
        end = FStagePos;
    }
    FStage[end++] = 0;  // terminator
    FOutput->WriteBuffer(FStage.data(), end);
}

const std::uint8_t* TLzwEncoder::RowPixels(const std::uint8_t* pixels, int width, int height, int bits, int y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(DibStride(width, bits));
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

void TLzwEncoder::EncodeRows(int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
                             const std::uint8_t* pixels) {
    const int initialCodeSize = bits == 1 ? 3 : bits + 1;
    const std::uint32_t clearCode = 1u << (initialCodeSize - 1);
    const std::uint32_t endCode = clearCode + 1;

    FStage[0] = static_cast<std::uint8_t>(initialCodeSize - 1);
    FBlockStart = 1;
    FStagePos = 2;
    FBlockFill = 0;
    FBitBuffer = 0;
    FBitCount = 0;
    FCodeSize = initialCodeSize;
    if (bits != 8) FRow.resize(static_cast<std::size_t>(width));

    std::uint32_t lastCode = endCode;
    std::uint32_t maxCode = 1u << initialCodeSize;
    std::uint32_t prefix = 0;
    bool inString = false;
    PutCode(clearCode);
    ClearTable();
    if (progress) progress(TProgressStage::psStarting, 0, std::string());

    int pass = 0;
    for (int y = 0; y < height;) {
        const std::uint8_t* row = RowPixels(pixels, width, height, bits, y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            if (!inString) {
                prefix = pixel;
                inString = true;
                continue;
            }
            const std::uint32_t key = (prefix << 8) | pixel;
            std::uint32_t slot = SlotOf(key);
            for (;;) {
                const std::uint32_t entry = FTable[slot];
                if ((entry >> 12) == key) break;
                if (entry == EmptySlot) break;
                slot = (slot + 1) & (HashSize - 1);
            }
            const std::uint32_t entry = FTable[slot];
            if (entry != EmptySlot) {
                prefix = entry & 0xFFF;
                continue;
            }
            PutCode(prefix);
            ++lastCode;
            FTable[slot] = (key << 12) | lastCode;
            prefix = pixel;
            if (lastCode >= maxCode) {
                maxCode <<= 1;
                ++FCodeSize;
            } else if (lastCode >= LastTableCode) {
                PutCode(prefix);
                PutCode(clearCode);
                inString = false;
                lastCode = endCode;
                FCodeSize = initialCodeSize;
                maxCode = 1u << initialCodeSize;
                ClearTable();
            }
        }
        y = interlaced ? NextInterlacedRow(y, height, pass) : y + 1;
        if (progress)
            progress(TProgressStage::psRunning,
                     static_cast<std::uint8_t>(std::min<std::int64_t>(std::int64_t(y) * 100 / height, 100)),
                     std::string());
    }
    PutCode(prefix);
    PutCode(endCode);
    Finish();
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
