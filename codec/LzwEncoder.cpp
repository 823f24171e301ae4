#include "LzwEncoder.h"

#include "LzwCommon.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace vv {

namespace {

using namespace lzw;

constexpr std::uint32_t LastTableCode = 4094; // the table is cleared once this code is assigned
constexpr int SubBlockBytes = 255;
// Pixels of at most this many bits take the direct table.
constexpr int DirectPixelBits = 5;
// A picture takes the roomy tables, made for speed, when they hold at most
// this many bytes per pixel of it (so at most half a screen of 4-byte
// pixels): the direct table, the 1-bit hops, or a sparse hash with recent
// children, and 8-pixel continuations. Smaller pictures take a compact hash
// of at most 32 KB, so that a thread that codes only those keeps little,
// unless it has the roomy tables already.
constexpr std::size_t RoomyBytesPerPixel = 2;
// Compact hash tables: two slots per code the picture can reach, rounded up
// to a power of two. (The roomy one is always 8 slots per code of a full
// table: the first probe nearly always decides, and its slot comes from a
// constant shift.)
constexpr int CompactHashShift = 1;
constexpr int RoomyHashBits = THashDictionary<true>::RoomyHashBits;
// Code bytes gather and go to the output as 255-byte sub-blocks whenever
// this much has piled up: less for pictures that take the compact tables.
constexpr std::size_t RoomyFlushSize = 255 * 64;
constexpr std::size_t CompactFlushSize = 255 * 16;
// Rows are coded in batches of about this many pixels (a row at least): the
// loops run across row ends, and the batch stays in a fast cache.
constexpr std::size_t BatchPixels = 4096;
// Each batch is coded in segments, each with the loop that suits the codes
// per pixel of the one before.
constexpr std::size_t SegmentPixels = 1024;
constexpr std::size_t JumpPixels = 8;
// Unpacking writes up to this many bytes past a row.
constexpr std::size_t UnpackSlack = 8;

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

// Row y (top to bottom) of a bottom-up DIB.
const std::uint8_t* DibRow(const std::uint8_t* pixels, int width, int height, int bits, int y) {
    return pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(DibStride(width, bits));
}

// Codes packed into bytes, lowest bit first. Every code stores 8 bytes at
// Out, so the buffer needs room for 8 bytes past the last whole byte.
struct TBitWriter {
    std::uint8_t* Out;
    std::uint64_t Buffer = 0; // bits not yet complete bytes, lowest first
    int Filled = 0;           // 0 to 7 between codes

    // Appends the low size bits of code (nothing when size is 0).
    void Put(std::uint32_t code, int size) {
        Buffer |= std::uint64_t(code) << Filled;
        Filled += size;
        std::memcpy(Out, &Buffer, sizeof Buffer);
        const int bytes = Filled >> 3;
        Out += bytes;
        Buffer >>= 8 * bytes;
        Filled &= 7;
    }
};

// The bytes of the roomy tables for pictures of the given depth and pixel bits.
std::size_t RoomyTableBytes(int bits, int pixelBits) {
    constexpr std::size_t jumpBytes = MaxCodes * sizeof(TJump);
    if (bits == 1)
        return TBitHopDictionary::HopEntries * sizeof(std::uint16_t) +
               MaxCodes * (2 * sizeof(std::uint32_t) + sizeof(std::uint16_t) + sizeof(std::uint8_t));
    if (pixelBits <= DirectPixelBits) return (MaxCodes << pixelBits) * sizeof(std::uint32_t) + jumpBytes;
    return (std::size_t(1) << RoomyHashBits) * sizeof(std::uint32_t) + 2 * MaxCodes * sizeof(std::uint32_t) + jumpBytes;
}

// The state of the loop for short strings with a hash table.
struct TShortStrings {
    std::uint32_t Code, Hash, Last, Limit;
    int Size;
    TBitWriter Out;
};

// The hash table's loop for short strings, over span[x, end): the string's
// hash places the next lookup before this one ends, so the branch
// predictor's guess runs ahead, and a hit falls through to the next pixel.
// A function of its own, with its state in locals, so that all of it stays
// in registers. It stops at the code that reaches the state's limit, on the
// pixel that starts the next string, and returns where it stopped.
template <class TDictionary>
[[gnu::noinline]] std::size_t CodeShortStrings(const TDictionary& shared, const std::uint8_t* span, std::size_t x,
                                               std::size_t end, TShortStrings& state) {
    // Copies in locals: the stores of code bytes could alias anything behind a pointer.
    TDictionary dictionary = shared;
    std::uint32_t hash = state.Hash, last = state.Last;
    const std::uint32_t limit = state.Limit;
    const int size = state.Size;
    TBitWriter out = state.Out;
    // Pixels are counted up from minus the span's length to 0.
    const std::uint8_t* const stop = span + end;
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(x) - static_cast<std::ptrdiff_t>(end);
    std::uint32_t* const table = dictionary.Table();
    // The string's code where keys hold the prefix: a hit gives the next
    // one by a shift.
    std::uint32_t codeKey = TDictionary::EntryFor(state.Code, 0, 0);
    for (; i != 0; ++i) {
        const std::uint32_t pixel = stop[i];
        const std::uint32_t next = RollStringHash(hash, pixel);
        const std::uint32_t key = codeKey | TDictionary::EntryFor(0, pixel, 0);
        std::uint32_t slot = dictionary.Home(next);
        std::uint32_t found = table[slot] ^ key;
        if (__builtin_expect(found <= CodeMask, 1)) {
            codeKey = TDictionary::EntryFor(found, 0, 0);
            hash = next;
            continue;
        }
        if (table[slot] != TDictionary::EmptySlot) {
            slot = dictionary.ProbeOn(slot, key);
            found = table[slot] ^ key;
            if (found <= CodeMask) {
                codeKey = TDictionary::EntryFor(found, 0, 0);
                hash = next;
                continue;
            }
        }
        const std::uint32_t code = TDictionary::PrefixOf(codeKey);
        out.Put(code, size);
        dictionary.Add(TSlot{table + slot, 0, false}, code, pixel, ++last, next);
        codeKey = TDictionary::EntryFor(pixel, 0, 0);
        hash = RollStringHash(0, pixel);
        if (last >= limit) break;
    }
    state.Code = TDictionary::PrefixOf(codeKey);
    state.Hash = hash;
    state.Last = last;
    state.Out = out;
    return end + static_cast<std::size_t>(i);
}

} // namespace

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

void TLzwEncoder::UnpackRow(const std::uint8_t* pixels, int width, int height, int bits, int y, std::uint8_t* out) {
    const std::uint8_t* row = DibRow(pixels, width, height, bits, y);
    if (bits == 8) {
        std::memcpy(out, row, static_cast<std::size_t>(width));
        return;
    }
    // Whole bytes at a time: the batch has room for the pixels of the last
    // byte past the width.
    const int bytes = (width * bits + 7) / 8;
    if (bits == 4) {
        for (int i = 0; i < bytes; ++i) {
            out[2 * i] = row[i] >> 4;
            out[2 * i + 1] = row[i] & 0x0F;
        }
    } else {
        for (int i = 0; i < bytes; ++i) std::memcpy(out + 8 * i, &BitUnpacking.Pixels[row[i]], 8);
    }
}

// The state of the hot loops lives in locals so that it stays in registers.
//
// Rows are gathered in batches, one byte per pixel in coding order, and the
// loops run over a batch as one span. Where strings run long (flat areas),
// most pixels continue a string, a branch the processor predicts well; that
// loop first tries to take 8 pixels at once along a continuation seen
// before and, with the hash table, a single pixel the way the string went
// the last time (the recent-child table, one load). Elsewhere (noise,
// dithered photographs) whether a string continues is a coin toss for the
// branch predictor. With the direct table that loop decides without
// branches: the lookup runs for every pixel and the outcome selects what is
// written. With the hash table it branches, but the hash of the string's
// pixels places each lookup, so lookups along a string do not wait for each
// other and a wrong guess costs only the refill. 1-bit pictures
// take their 4-pixel hops instead. All loops write exactly the same codes.
template <class TDictionary>
void TLzwEncoder::EncodeRows(TDictionary dictionary, int width, int height, int bits, bool interlaced,
                             const TLzwProgress& progress, const std::uint8_t* pixels, int initialCodeSize) {
    const std::uint32_t clearCode = 1u << (initialCodeSize - 1);
    const std::uint32_t endCode = clearCode + 1;

    const std::uint8_t minimumCodeSize = static_cast<std::uint8_t>(initialCodeSize - 1);
    FOutput->WriteBuffer(&minimumCodeSize, 1);
    // Progress is reported after every row, so each row is a batch then.
    const int rowsPerBatch =
        progress || width == 0 ? 1 : static_cast<int>(std::max<std::size_t>(1, BatchPixels / std::size_t(width)));
    const std::size_t batchCapacity = static_cast<std::size_t>(width) * static_cast<std::size_t>(rowsPerBatch);
    if (FPixels.size() < batchCapacity + UnpackSlack) FPixels.resize(batchCapacity + UnpackSlack);
    // Room for the bytes that wait plus the worst a batch can add: one code
    // of at most 12 bits per pixel, a few around each clear, and the 8 bytes
    // every store of the bit buffer touches.
    const std::size_t batchReserve = 2 * batchCapacity + 64;
    if (FRaw.size() < FFlushSize + batchReserve) FRaw.resize(FFlushSize + batchReserve);

    std::uint8_t* const raw = FRaw.data();
    TBitWriter writer{raw};
    int codeSize = initialCodeSize;
    auto putCode = [&](std::uint32_t code) { writer.Put(code, codeSize); };

    std::uint32_t lastCode = endCode;
    std::uint32_t maxCode = 1u << initialCodeSize;
    // The next code assignment that grows the code size or fills the table.
    std::uint32_t threshold = std::min(maxCode, LastTableCode);
    std::uint32_t prefix = 0;
    std::uint32_t stringHash = 0; // of prefix's string, for the hash tables
    bool inString = false;
    std::size_t codes = 0;
    TJump* const jumps = FJumps.data();
    auto clearDictionary = [&] {
        dictionary.Clear();
        if constexpr (TDictionary::Jumps) {
            if (++FJumpStamp == 0) {
                std::fill(FJumps.begin(), FJumps.end(), TJump{});
                FJumpStamp = 1;
            }
        }
    };
    // The hash of the string so far with pixel appended (the hash tables only).
    auto rolled = [&](std::uint32_t pixel) {
        if constexpr (TDictionary::Hashed) return RollStringHash(stringHash, pixel);
        return 0u;
    };
    auto startString = [&](std::uint32_t pixel) {
        prefix = pixel;
        if constexpr (TDictionary::Hashed) stringHash = RollStringHash(0, pixel);
    };
    putCode(clearCode);
    clearDictionary();
    if (progress) progress(TProgressStage::psStarting, 0, std::string());

    // After lastCode was assigned at threshold: a wider code size, or a full
    // table that is cleared after the pixel that filled it is written.
    auto thresholdReached = [&](const std::uint8_t* span, std::size_t& x, std::size_t count) {
        if (lastCode >= maxCode) {
            maxCode <<= 1;
            ++codeSize;
        } else {
            putCode(prefix);
            putCode(clearCode);
            lastCode = endCode;
            codeSize = initialCodeSize;
            maxCode = 1u << initialCodeSize;
            clearDictionary();
            // The next pixel starts a new string.
            if (++x < count)
                startString(span[x]);
            else
                inString = false;
        }
        threshold = std::min(maxCode, LastTableCode);
    };
    // The string ends before pixel: its code is written and the string with
    // pixel added; pixel starts the next string.
    auto endString = [&](const TSlot& slot, std::uint32_t pixel, std::uint32_t hash, const std::uint8_t* span,
                         std::size_t& x, std::size_t count) {
        putCode(prefix);
        ++codes;
        ++lastCode;
        dictionary.Add(slot, prefix, pixel, lastCode, hash);
        startString(pixel);
        if (lastCode >= threshold) thresholdReached(span, x, count);
    };
    // Codes the pixels from x up to end; jumps may look and go on to count.
    auto encodeRuns = [&](const std::uint8_t* span, std::size_t x, std::size_t end, std::size_t count) {
        // Since mark every pixel was taken one at a time; passed[i % 8] is
        // the code after pixel i - 1.
        std::uint32_t passed[JumpPixels];
        std::size_t mark = x;
        passed[x % JumpPixels] = prefix;
        while (x < end) {
            if constexpr (TDictionary::Jumps) {
                if (x + JumpPixels <= count) {
                    const TJump& jump = jumps[prefix];
                    if (jump.Stamp == FJumpStamp && jump.Pixels == LoadPixels8(span + x)) {
                        prefix = jump.Code;
                        if constexpr (TDictionary::Hashed) stringHash = dictionary.HashOf(prefix);
                        x += JumpPixels;
                        mark = x;
                        passed[x % JumpPixels] = prefix;
                        continue;
                    }
                }
            }
            const std::uint32_t pixel = span[x];
            const std::uint32_t hash = rolled(pixel);
            std::uint32_t next;
            bool found = false;
            if constexpr (TDictionary::Recent) {
                const std::uint32_t recent = dictionary.RecentChild[prefix];
                if ((recent >> 16) == pixel) {
                    next = recent & 0xFFFF;
                    found = true;
                }
            }
            if (!found) {
                const TSlot slot = dictionary.Find(prefix, pixel, hash);
                if (!slot.Found) {
                    if constexpr (TDictionary::Recent) dictionary.RecentChild[prefix] = (pixel << 16) | (lastCode + 1);
                    endString(slot, pixel, hash, span, x, count);
                    mark = ++x;
                    passed[x % JumpPixels] = prefix;
                    continue;
                }
                next = dictionary.CodeOf(slot.Entry);
                if constexpr (TDictionary::Recent) dictionary.RecentChild[prefix] = (pixel << 16) | next;
            }
            prefix = next;
            stringHash = hash;
            ++x;
            if constexpr (TDictionary::Jumps) {
                if (x - mark >= JumpPixels) {
                    TJump& jump = jumps[passed[x % JumpPixels]];
                    jump = {LoadPixels8(span + x - JumpPixels), FJumpStamp, prefix};
                }
                passed[x % JumpPixels] = prefix;
            }
        }
        return x;
    };
    auto encodeMixed = [&](const std::uint8_t* span, std::size_t x, std::size_t end, std::size_t count) {
        if constexpr (TDictionary::Hashed) {
            while (x < end) {
                TShortStrings state{prefix, stringHash, lastCode, threshold, codeSize, writer};
                x = CodeShortStrings(dictionary, span, x, end, state);
                codes += state.Last - lastCode;
                prefix = state.Code;
                stringHash = state.Hash;
                lastCode = state.Last;
                writer = state.Out;
                if (x < end) {
                    thresholdReached(span, x, count);
                    ++x;
                }
            }
        } else if constexpr (!TDictionary::Hops) {
            for (; x < end; ++x) {
                const std::uint32_t pixel = span[x];
                const TSlot slot = dictionary.Find(prefix, pixel, 0);
                const bool found = slot.Found;
                const std::uint32_t nextCode = lastCode + 1;
                writer.Put(found ? 0u : prefix, found ? 0 : codeSize);
                codes += !found;
                *slot.At = found ? slot.Entry : dictionary.EntryFor(prefix, pixel, nextCode);
                lastCode = found ? lastCode : nextCode;
                prefix = found ? dictionary.CodeOf(slot.Entry) : pixel;
                if (lastCode >= threshold) thresholdReached(span, x, count);
            }
        }
        return x;
    };
    // 1-bit pictures: 4 pixels per load while 4 are left.
    auto encodeHops = [&](const std::uint8_t* span, std::size_t x, std::size_t count) {
        if constexpr (TDictionary::Hops) {
            while (x + TDictionary::HopPixels <= count) {
                const std::uint32_t hop = dictionary.Hop(prefix, TDictionary::NibbleAt(span + x));
                prefix = hop & CodeMask;
                // A whole hop moves on by a constant, so that the next hop's
                // pixels are read while this one's entry is still loading.
                if (hop >= TDictionary::HopPixels << TDictionary::TakenShift) {
                    x += TDictionary::HopPixels;
                    continue;
                }
                x += hop >> TDictionary::TakenShift;
                const std::uint32_t pixel = span[x];
                endString(dictionary.Find(prefix, pixel, 0), pixel, 0, span, x, count);
                ++x;
            }
        }
        return x;
    };

    bool longStrings = false;
    int pass = 0;
    for (int y = 0; y < height;) {
        if (static_cast<std::size_t>(writer.Out - raw) >= FFlushSize)
            writer.Out = raw + WriteSubBlocks(static_cast<std::size_t>(writer.Out - raw));
        const std::uint8_t* span = FPixels.data();
        std::size_t count = 0;
        if (bits == 8 && rowsPerBatch == 1) {
            // A batch of one row of bytes is coded where it lies.
            span = DibRow(pixels, width, height, bits, y);
            count = static_cast<std::size_t>(width);
            y = interlaced ? NextInterlacedRow(y, height, pass) : y + 1;
        } else {
            for (int rows = 0; rows < rowsPerBatch && y < height; ++rows) {
                UnpackRow(pixels, width, height, bits, y, FPixels.data() + count);
                count += static_cast<std::size_t>(width);
                y = interlaced ? NextInterlacedRow(y, height, pass) : y + 1;
            }
        }
        std::size_t x = 0;
        while (x < count) {
            if (!inString) {
                startString(span[x++]);
                inString = true;
            }
            if constexpr (TDictionary::Hops) {
                x = encodeHops(span, x, count);
                x = encodeRuns(span, x, count, count);
            } else {
                const std::size_t end = std::min(count, x + SegmentPixels);
                const std::size_t codesBefore = codes;
                const std::size_t start = x;
                x = longStrings ? encodeRuns(span, x, end, count) : encodeMixed(span, x, end, count);
                longStrings = (codes - codesBefore) * 8 < x - start;
            }
        }
        if (progress)
            progress(TProgressStage::psRunning,
                     static_cast<std::uint8_t>(std::min<std::int64_t>(std::int64_t(y) * 100 / height, 100)),
                     std::string());
    }
    putCode(prefix);
    putCode(endCode);
    if (writer.Filled > 0) *writer.Out++ = static_cast<std::uint8_t>(writer.Buffer);
    WriteTail(static_cast<std::size_t>(writer.Out - raw));
}

void TLzwEncoder::Encode(TStream& output, int width, int height, int bits, bool interlaced,
                         const TLzwProgress& progress, const std::uint8_t* pixels, int minimumCodeSize) {
    if ((bits != 1 && bits != 4 && bits != 8) || width < 0 || height < 0 || (!pixels && width > 0 && height > 0) ||
        (minimumCodeSize != 0 && (bits != 8 || minimumCodeSize < 2 || minimumCodeSize > 8)))
        throw EInvalidGraphicOperation("GIF image encoding error");
    FOutput = &output;
    const int pixelBits = minimumCodeSize > 0 ? minimumCodeSize : bits == 1 ? 2 : bits;
    try {
        const auto encodeWith = [&](auto dictionary) {
            EncodeRows(dictionary, width, height, bits, interlaced, progress, pixels, pixelBits + 1);
        };
        const std::int64_t pixelCount = std::int64_t(width) * height;
        const bool direct = pixelBits <= DirectPixelBits;
        // A picture of n pixels assigns at most n codes.
        const auto codes = static_cast<std::uint32_t>(
            std::min<std::int64_t>(MaxCodes, (std::int64_t(1) << pixelBits) + 2 + pixelCount));
        const std::size_t roomyBytes = RoomyTableBytes(bits, pixelBits);
        // Roomy tables that are there already serve small pictures too.
        const bool roomy = roomyBytes <= RoomyBytesPerPixel * static_cast<std::uint64_t>(pixelCount) ||
                           (bits == 1 ? !FHops.empty()
                            : direct  ? FChildren.size() >= MaxCodes << pixelBits
                                      : !FRecentChild.empty());
        if (roomy && bits != 1 && FJumps.empty()) FJumps.resize(MaxCodes);
        FFlushSize = roomy ? RoomyFlushSize : CompactFlushSize;
        if (roomy && bits == 1) {
            if (FHops.empty()) {
                FHops.resize(TBitHopDictionary::HopEntries);
                FBitChildren.resize(2 * MaxCodes);
                FParents.resize(MaxCodes);
                FLastPixels.resize(MaxCodes);
            }
            encodeWith(TBitHopDictionary(FHops.data(), FBitChildren.data(), FParents.data(), FLastPixels.data(),
                                         1u << pixelBits));
        } else if (roomy && direct) {
            const std::size_t directSize = MaxCodes << pixelBits;
            if (FChildren.size() < directSize) FChildren.resize(directSize);
            if (pixelBits == 2)
                encodeWith(TDirectDictionary<2>(FChildren.data(), FChildren.size(), FGeneration));
            else if (pixelBits == 3)
                encodeWith(TDirectDictionary<3>(FChildren.data(), FChildren.size(), FGeneration));
            else if (pixelBits == 4)
                encodeWith(TDirectDictionary<4>(FChildren.data(), FChildren.size(), FGeneration));
            else
                encodeWith(TDirectDictionary<5>(FChildren.data(), FChildren.size(), FGeneration));
        } else {
            const int hashBits = roomy ? RoomyHashBits : std::bit_width(codes - 1) + CompactHashShift;
            if (FTable.size() < std::size_t(1) << hashBits) FTable.resize(std::size_t(1) << hashBits);
            if (roomy) {
                if (FRecentChild.empty()) {
                    FRecentChild.resize(MaxCodes);
                    FCodeHashes.resize(MaxCodes);
                }
                encodeWith(
                    THashDictionary<true>(FTable.data(), hashBits, FRecentChild.data(), FCodeHashes.data(), codes));
            } else {
                encodeWith(THashDictionary<false>(FTable.data(), hashBits, nullptr, nullptr, codes));
            }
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
