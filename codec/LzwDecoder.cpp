// The LZW decoder. The string table is the classic prefix/suffix pair per
// code, walked whenever nothing faster is known to be exact. For 8-bit rows
// each code also remembers where its string last appeared in the output and
// how long it is, so a string is copied from earlier output in wide chunks
// instead of being walked pixel by pixel. A string qualifies for copying only
// when its whole chain was built in the current table generation from codes
// whose output equalled their table strings, and it lies inside one row.
#include "codec/LzwDecoder.h"

#include "codec/LzwCommon.h"
#include "codec/QvGIF.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace vv {

namespace {

static_assert(std::endian::native == std::endian::little, "the code reader loads little-endian words");

constexpr int MaxCodes = 4096;
constexpr unsigned EndOfData = 65535;

// Per-code string facts kept beside the table (8-bit rows only).
constexpr std::uint16_t LengthMask = 0x1FFF;
constexpr std::uint16_t Stable = 0x8000;     // the chain cannot change before the next clear
constexpr std::uint16_t Contiguous = 0x4000; // the string lies inside one row at its offset
constexpr std::uint16_t Copyable = Stable | Contiguous;

struct TLzwTables {
    std::uint16_t Prefix[MaxCodes];
    std::uint8_t Suffix[MaxCodes];
    std::uint16_t Info[MaxCodes];
    std::uint32_t Offset[MaxCodes];
    std::uint8_t Stack[MaxCodes + 2];
    bool InUse = false;
};

// The tables are reused across calls on a thread; a nested call (a progress
// handler that decodes another frame) gets tables of its own.
class TTablesLease {
public:
    TTablesLease() {
        thread_local std::unique_ptr<TLzwTables> shared;
        if (!shared) shared = std::make_unique<TLzwTables>();
        if (shared->InUse) {
            FOwn = std::make_unique<TLzwTables>();
            FTables = FOwn.get();
        } else {
            FTables = shared.get();
        }
        FTables->InUse = true;
        std::memset(FTables->Prefix, 0, sizeof FTables->Prefix);
        std::memset(FTables->Suffix, 0, sizeof FTables->Suffix);
        std::memset(FTables->Info, 0, sizeof FTables->Info);
    }
    ~TTablesLease() { FTables->InUse = false; }
    TTablesLease(const TTablesLease&) = delete;
    TTablesLease& operator=(const TTablesLease&) = delete;
    TLzwTables& operator*() const { return *FTables; }

private:
    std::unique_ptr<TLzwTables> FOwn;
    TLzwTables* FTables;
};

// Takes codes least significant bit first from the data sub-blocks; a code
// may span sub-blocks. Zero-length sub-blocks before the end are skipped.
class TCodeReader {
public:
    TCodeReader(const std::uint8_t* data, std::size_t size) : FStart(data), FNext(data), FEnd(data + size) {}

    unsigned Read(unsigned codeSize, unsigned mask) {
        if (FBits < codeSize) {
            Refill();
            if (FBits < codeSize) {
                if (FCutShort) throw EReadError(SReadError);
                return EndOfData;
            }
        }
        const unsigned code = static_cast<unsigned>(FAcc) & mask;
        FAcc >>= codeSize;
        FBits -= codeSize;
        return code;
    }
    std::size_t Position() const { return static_cast<std::size_t>(FNext - FStart); }
    // True once after the position has moved.
    bool TakeMoved() {
        const bool moved = FMoved;
        FMoved = false;
        return moved;
    }

private:
    void Refill() {
        FMoved = true;
        while (FBits <= 55) {
            if (FBlockLeft == 0) {
                if (FNext >= FEnd || FCutShort) return;
                const unsigned n = *FNext;
                // A sub-block that reaches past the data fails only if its bits are needed.
                if (n > static_cast<std::size_t>(FEnd - FNext - 1)) {
                    FCutShort = true;
                    return;
                }
                ++FNext;
                FBlockLeft = n;
                continue;
            }
            if (FBlockLeft >= 8) {
                std::uint64_t word;
                std::memcpy(&word, FNext, 8);
                const unsigned take = (63 - FBits) >> 3;
                FAcc |= word << FBits;
                FBits += take * 8;
                FAcc &= (std::uint64_t(1) << FBits) - 1;
                FNext += take;
                FBlockLeft -= take;
            } else {
                FAcc |= std::uint64_t(*FNext++) << FBits;
                FBits += 8;
                --FBlockLeft;
            }
        }
    }

    const std::uint8_t* FStart;
    const std::uint8_t* FNext;
    const std::uint8_t* FEnd;
    std::uint64_t FAcc = 0;
    unsigned FBits = 0;
    unsigned FBlockLeft = 0;
    bool FCutShort = false;
    bool FMoved = false;
};

// Stores pixels into bottom-up rows of Bits per pixel, row after row in
// plain or interlaced order; pixels after the last row are ignored.
template <int Bits>
class TPixelWriter {
public:
    TPixelWriter(std::uint8_t* base, int width, int height, bool interlaced)
        : Base(base), W(static_cast<unsigned>(width)), H(height), Stride(DibStride(width, Bits)),
          End(base + static_cast<std::size_t>(Stride) * static_cast<std::size_t>(height)), Interlaced(interlaced) {
        // A row of width 0 can hold nothing: the picture counts as complete.
        if (W == 0) Y = H;
        if (Y < H) Row = RowAt(0);
    }

    bool Done() const { return Y >= H; }
    std::uint8_t* Cursor() const { return Row + X; }

    void Put(std::uint8_t v) {
        if (Y >= H) return;
        if constexpr (Bits == 8) {
            Row[X] = v;
        } else if constexpr (Bits == 4) {
            if (X & 1) Row[X >> 1] |= v;
            else Row[X >> 1] = static_cast<std::uint8_t>(v << 4);
        } else {
            if (X & 7) Row[X >> 3] |= static_cast<std::uint8_t>(v << (7 - (X & 7)));
            else Row[X >> 3] = static_cast<std::uint8_t>(v << 7);
        }
        if (++X == W) NextRow();
    }

    // Stores the stack's entries, last pushed first.
    void PutReversed(const std::uint8_t* stack, unsigned count) {
        if constexpr (Bits == 8) {
            if (Y < H && count <= W - X) {
                std::uint8_t* dst = Row + X;
                for (unsigned i = 0; i < count; ++i) dst[i] = stack[count - 1 - i];
                X += count;
                if (X == W) NextRow();
                return;
            }
        }
        while (count) Put(stack[--count]);
    }

    // Copies a string of earlier output (8-bit rows, inside one row at src).
    // Inside the row it moves 16 bytes at a time: bytes past the string land
    // on pixels still to come, which later codes overwrite.
    void Copy(const std::uint8_t* src, unsigned length) {
        if (Y < H && length <= W - X) {
            std::uint8_t* dst = Row + X;
            const unsigned wide = (length + 15) & ~15u;
            if (X + wide <= W && src + wide <= End) {
                for (unsigned i = 0; i < wide; i += 16) std::memcpy(dst + i, src + i, 16);
            } else {
                std::memcpy(dst, src, length);
            }
            X += length;
            if (X == W) NextRow();
            return;
        }
        while (length && Y < H) {
            const unsigned n = std::min(length, W - X);
            std::memcpy(Row + X, src, n);
            src += n;
            length -= n;
            X += n;
            if (X == W) NextRow();
        }
    }

    // Clears what wide copies left ahead of the last stored pixel, so a
    // decode that stops early leaves every pixel not stored at zero.
    void ClearAhead() {
        if constexpr (Bits == 8) {
            if (Y < H) std::memset(Row + X, 0, std::min(16u, W - X));
        }
    }

    std::uint32_t OffsetOf(const std::uint8_t* p) const { return static_cast<std::uint32_t>(p - Base); }

    std::uint8_t* const Base;
    const unsigned W;
    const int H;
    const std::int64_t Stride;
    const std::uint8_t* const End;
    const bool Interlaced;
    unsigned X = 0;
    int Y = 0;
    int Pass = 0;
    std::uint8_t* Row = nullptr;

private:
    std::uint8_t* RowAt(int y) const { return Base + static_cast<std::size_t>(H - 1 - y) * static_cast<std::size_t>(Stride); }
    void NextRow() {
        X = 0;
        Y = Interlaced ? NextInterlacedRow(Y, H, Pass) : Y + 1;
        if (Y < H) Row = RowAt(Y);
    }
};

// The decoding loop proper; returns with damaged set when damaged data were accepted.
template <int Bits>
void Decode(TLzwTables& t, TCodeReader& reader, unsigned minCodeSize, TPixelWriter<Bits>& out, unsigned pixelMask,
            bool& damaged, bool acceptDamaged, std::size_t dataSize, TGIFImage* sender) {
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    const unsigned firstFree = clearCode + 2;
    const unsigned initialCodeSize = minCodeSize + 1;
    unsigned codeSize = initialCodeSize;
    unsigned maxCode = 1u << codeSize;
    unsigned mask = maxCode - 1;
    unsigned nextFree = firstFree;
    bool tableFull = false;
    unsigned prevCode = 0;
    std::uint8_t firstPixel = 0;

    // The previous code's output: where it starts, its length, whether it
    // equals a table string that stays put, and whether it and the pixel after
    // it share one row.
    std::uint32_t prevOffset = 0;
    unsigned prevLength = 0;
    bool prevStable = false;
    bool prevContiguous = false;
    int lastPercent = -1;

    auto reportPosition = [&] {
        if (!sender || dataSize == 0) return;
        const int percent = static_cast<int>(reader.Position() * 100 / dataSize);
        if (percent == lastPercent) return;
        lastPercent = percent;
        ReportLzwProgress(sender, TProgressStage::psRunning, static_cast<std::uint8_t>(percent));
    };
    // Remembers the output that starts at start and is length pixels long.
    auto noteOutput = [&](std::uint8_t* start, unsigned startX, unsigned length, bool stable) {
        if constexpr (Bits == 8) {
            prevOffset = out.OffsetOf(start);
            prevLength = length;
            prevStable = stable;
            prevContiguous = startX + length < out.W;
        }
    };

    // The first code of the data and the first code after a clear code start
    // a new table: they are stored directly and add no entry. Clear codes in
    // a row start it again, and an end code there simply ends the data.
    bool startOfTable = !damaged;
    unsigned code = reader.Read(codeSize, mask);
    while (code != endCode && code != EndOfData && !out.Done()) {
        if (code == clearCode) {
            codeSize = initialCodeSize;
            maxCode = 1u << codeSize;
            mask = maxCode - 1;
            nextFree = firstFree;
            startOfTable = true;
        } else if (startOfTable) {
            startOfTable = false;
            prevCode = code;
            firstPixel = static_cast<std::uint8_t>(code & pixelMask);
            std::uint8_t* start = out.Cursor();
            const unsigned startX = out.X;
            out.Put(firstPixel);
            noteOutput(start, startX, 1, code <= pixelMask);
            tableFull = false;
        } else {
            // A clamped code size or a table loop stops at the first code that is not a clear code.
            if (damaged) break;
            std::uint8_t* start = out.Cursor();
            const unsigned startX = out.X;
            unsigned length;
            bool stable;
            if (code <= pixelMask && code < nextFree) {
                firstPixel = static_cast<std::uint8_t>(code);
                out.Put(firstPixel);
                length = 1;
                stable = true;
            } else if (Bits == 8 && code < nextFree && (t.Info[code] & Copyable) == Copyable) {
                const std::uint8_t* src = out.Base + t.Offset[code];
                length = t.Info[code] & LengthMask;
                firstPixel = *src;
                out.Copy(src, length);
                stable = true;
            } else if (Bits == 8 && code == nextFree && prevStable && prevContiguous) {
                // The string of the previous code followed by its own first pixel.
                out.Copy(out.Base + prevOffset, prevLength);
                out.Put(firstPixel);
                length = prevLength + 1;
                stable = true;
            } else {
                // Walk the table: the exact route for every other case.
                unsigned sp = 0;
                unsigned cur = code;
                if (cur >= nextFree) {
                    t.Stack[sp++] = firstPixel;
                    cur = prevCode;
                }
                while (cur > pixelMask) {
                    if (sp > MaxCodes) {
                        if (!acceptDamaged) throw EInvalidGraphicOperation(SGIFDecodeError);
                        damaged = true;
                        break;
                    }
                    t.Stack[sp++] = t.Suffix[cur];
                    cur = t.Prefix[cur];
                }
                if (damaged) break;
                firstPixel = static_cast<std::uint8_t>(cur & pixelMask);
                t.Stack[sp++] = firstPixel;
                out.PutReversed(t.Stack, sp);
                length = sp;
                stable = code < nextFree ? (Bits == 8 && (t.Info[code] & Stable)) : (code == nextFree && prevStable);
            }
            if (!tableFull) {
                t.Prefix[nextFree] = static_cast<std::uint16_t>(prevCode);
                t.Suffix[nextFree] = firstPixel;
                if constexpr (Bits == 8) {
                    t.Info[nextFree] = static_cast<std::uint16_t>(((prevLength + 1) & LengthMask) |
                                                                  (prevStable ? Stable : 0) |
                                                                  (prevContiguous ? Contiguous : 0));
                    t.Offset[nextFree] = prevOffset;
                }
                if (++nextFree >= maxCode) {
                    if (codeSize < 12) {
                        ++codeSize;
                        maxCode <<= 1;
                        mask = maxCode - 1;
                    } else {
                        tableFull = true;
                    }
                }
            }
            noteOutput(start, startX, length, stable);
            prevCode = code;
        }
        code = reader.Read(codeSize, mask);
        if (reader.TakeMoved()) reportPosition();
    }
    // Data that run out before the last row: a damaged frame, or a failure
    // when damaged data are refused.
    if (code == EndOfData && !out.Done()) {
        if (!acceptDamaged) throw EReadError(SReadError);
        damaged = true;
    }
    out.ClearAhead();
}

template <int Bits>
void DecodeRows(TLzwTables& t, TCodeReader& reader, unsigned minCodeSize, std::uint8_t* pixels, int width,
                int height, bool interlaced, unsigned pixelMask, bool& damaged, bool acceptDamaged,
                std::size_t dataSize, TGIFImage* sender) {
    TPixelWriter<Bits> out(pixels, width, height, interlaced);
    Decode<Bits>(t, reader, minCodeSize, out, pixelMask, damaged, acceptDamaged, dataSize, sender);
}

} // namespace

void DecodeLZW(TMemoryStream& encoded, int width, int height, int bits, bool interlaced, TGIFImage* sender,
               bool& damaged, std::uint8_t* pixels, int colorBits, bool acceptDamaged) {
    damaged = false;
    TTablesLease tables;
    ReportLzwProgress(sender, TProgressStage::psStarting, 0);
    try {
        const std::size_t size = encoded.DataSize();
        const std::size_t start = std::min(encoded.DataPosition(), size);
        const std::uint8_t* data = encoded.Memory() + start;
        const std::size_t available = size - start;
        if (available == 0) throw EReadError(SReadError);
        unsigned minCodeSize = data[0];
        if (minCodeSize < 2 || minCodeSize > 9) {
            if (!acceptDamaged) throw EInvalidGraphicOperation(SGIFCodeSizeError);
            damaged = true;
            minCodeSize = std::clamp(minCodeSize, 2u, 9u);
        }
        TCodeReader reader(data + 1, available - 1);
        const unsigned pixelMask = (1u << std::clamp(colorBits, 0, 8)) - 1;
        switch (bits) {
        case 1:
            DecodeRows<1>(*tables, reader, minCodeSize, pixels, width, height, interlaced, pixelMask, damaged,
                          acceptDamaged, available, sender);
            break;
        case 4:
            DecodeRows<4>(*tables, reader, minCodeSize, pixels, width, height, interlaced, pixelMask, damaged,
                          acceptDamaged, available, sender);
            break;
        case 8:
            DecodeRows<8>(*tables, reader, minCodeSize, pixels, width, height, interlaced, pixelMask, damaged,
                          acceptDamaged, available, sender);
            break;
        default:
            throw EInvalidGraphicOperation(SGIFWrongColorCount);
        }
        encoded.SetPosition(static_cast<std::int64_t>(start + 1 + reader.Position()));
    } catch (const Exception& e) {
        ReportLzwProgress(sender, TProgressStage::psEnding, 0, e.Message());
        throw;
    }
    ReportLzwProgress(sender, TProgressStage::psEnding, 100);
}

} // namespace vv
