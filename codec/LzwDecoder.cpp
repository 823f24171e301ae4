// The LZW decoder. The string table is the classic prefix/suffix pair per
// code, walked whenever nothing faster is known to be exact. For 8-bit rows
// (the common case) each code also remembers its length and where its string
// can be copied from: a single-pixel code from a table of all byte values,
// any other code from the place in the output where its string appeared. A
// string is then copied in wide chunks instead of being walked pixel by
// pixel. A code qualifies for copying only when its whole chain was built in
// the current table generation from codes whose output equalled their table
// strings; a string that runs on into the next row is copied row by row,
// except in interlaced frames, whose next row lies elsewhere. Short copyable
// strings are also kept whole in the table and stored as one word, and the
// common run of copies has a loop of its own (CopyRun).
#include "codec/LzwDecoder.h"

#include "codec/GifImage.h"
#include "codec/LzwCommon.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vv {

namespace {

static_assert(std::endian::native == std::endian::little, "the code reader loads little-endian words");

constexpr int MaxCodes = 4096;
constexpr unsigned EndOfData = 65535;

// Per-code facts for 8-bit rows: the string length and two flags.
constexpr std::uint16_t LengthMask = 0x1FFF;
constexpr std::uint16_t NotCopyable = 0x8000; // walk the table instead
constexpr std::uint16_t Unstable = 0x4000;    // the chain may change before the next clear
constexpr std::uint16_t Crosses = 0x2000;     // runs on into the next row (plain row order only)
constexpr unsigned ShortString = 8;

// The bytes of a string of length pixels (at most ShortString) followed by pixel.
inline std::uint64_t Extended(std::uint64_t bytes, unsigned length, std::uint8_t pixel) {
    return length < ShortString ? bytes | std::uint64_t(pixel) << (8 * length) : 0;
}

struct TLzwTables {
    std::uint16_t Prefix[MaxCodes];
    std::uint8_t Suffix[MaxCodes];
    std::uint16_t Info[MaxCodes];
    const std::uint8_t* Source[MaxCodes];
    std::uint16_t SourceX[MaxCodes]; // column of Source in its row
    // The string itself, first pixel in the low byte, for copyable codes of
    // at most ShortString pixels: stored without reading earlier output.
    std::uint64_t Bytes[MaxCodes];
    std::uint8_t Stack[MaxCodes + 2];
    bool InUse = false;
};

// The table has one more entry: the code size grows when the next code no
// longer fits, until codes of 12 bits fill the table.
inline void CountEntry(unsigned& nextFree, unsigned& maxCode, unsigned& codeSize, bool& tableFull) {
    if (++nextFree < maxCode) return;
    if (codeSize < 12) {
        ++codeSize;
        maxCode <<= 1;
    } else {
        tableFull = true;
    }
}

// The entry at code of the byte-copying decoder: the previous string
// (copyable from prevStart, its short bytes in prevBytes) plus firstPixel.
inline void StoreCopyableEntry(TLzwTables& t, unsigned code, unsigned prevCode, std::uint8_t firstPixel,
                               const std::uint8_t* prevStart, unsigned prevStartX, unsigned prevLength,
                               std::uint16_t prevFlags, std::uint64_t prevBytes) {
    t.Prefix[code] = static_cast<std::uint16_t>(prevCode);
    t.Suffix[code] = firstPixel;
    t.Source[code] = prevStart;
    t.SourceX[code] = static_cast<std::uint16_t>(prevStartX);
    t.Info[code] = static_cast<std::uint16_t>(((prevLength + 1) & LengthMask) | prevFlags);
    t.Bytes[code] = Extended(prevBytes, prevLength, firstPixel);
}

// Copies 16 bytes through a register. A wide copy of a string may read
// bytes past the string's end that the same copy writes: they are never
// used, but the ranges overlap, which memcpy does not allow.
inline void Copy16(std::uint8_t* dest, const std::uint8_t* src) {
    std::uint8_t chunk[16];
    std::memcpy(chunk, src, 16);
    std::memcpy(dest, chunk, 16);
}

// Copies length bytes in chunks of 16: the bytes up to the next multiple of
// 16 are written too. The string read lies before dest, so no chunk reads a
// string byte that an earlier chunk wrote.
inline void CopyWide(std::uint8_t* dest, const std::uint8_t* src, unsigned length) {
    for (unsigned i = 0; i < length; i += 16) Copy16(dest + i, src + i);
}

// Every byte value, so that a single-pixel code is copied like any other;
// the tail absorbs the wide reads past the last value.
struct TByteValues {
    alignas(16) std::uint8_t Values[256 + 16];
    TByteValues() {
        for (int i = 0; i < 256; ++i) Values[i] = static_cast<std::uint8_t>(i);
        std::memset(Values + 256, 0, 16);
    }
};
const TByteValues ByteValues;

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
    }
    ~TTablesLease() { FTables->InUse = false; }
    TTablesLease(const TTablesLease&) = delete;
    TTablesLease& operator=(const TTablesLease&) = delete;
    TLzwTables& operator*() const { return *FTables; }

private:
    std::unique_ptr<TLzwTables> FOwn;
    TLzwTables* FTables;
};

// Relays the position in the data as a percentage, once per change; the
// next position worth a report is kept so that most calls only compare.
class TProgressRelay {
public:
    TProgressRelay(TGIFImage* sender, std::size_t dataSize)
        : FSender(sender), FDataSize(dataSize), FNextReport(sender && dataSize > 0 ? 0 : SIZE_MAX) {}
    void Position(std::size_t position) {
        if (position < FNextReport) return;
        const std::size_t percent = position * 100 / FDataSize;
        FNextReport = ((percent + 1) * FDataSize + 99) / 100;
        ReportLzwProgress(FSender, TProgressStage::psRunning,
                          static_cast<std::uint8_t>(std::min<std::size_t>(percent, 100)));
    }

private:
    TGIFImage* FSender;
    std::size_t FDataSize;
    std::size_t FNextReport;
};

// Takes codes least significant bit first from the data sub-blocks; a code
// may span sub-blocks. Zero-length sub-blocks before the end are skipped.
// Once the data are used up it yields EndOfData; a sub-block cut short
// fails when its bits are needed.
class TCodeReader {
public:
    TCodeReader(const std::uint8_t* data, std::size_t size, TProgressRelay& progress)
        : FStart(data), FNext(data), FEnd(data + size), FProgress(progress) {}

    // Takes the next code from acc, refilling it from the data when it holds
    // fewer than codeSize bits.
    unsigned Take(std::uint64_t& acc, unsigned& bits, unsigned codeSize, unsigned mask) {
        if (bits < codeSize) {
            Fill(acc, bits);
            FProgress.Position(Position());
            if (bits < codeSize) {
                if (FCutShort) throw EReadError(SReadError);
                return EndOfData;
            }
        }
        const unsigned code = static_cast<unsigned>(acc) & mask;
        acc >>= codeSize;
        bits -= codeSize;
        return code;
    }
    unsigned Read(unsigned codeSize, unsigned mask) { return Take(FAcc, FBits, codeSize, mask); }
    std::size_t Position() const { return static_cast<std::size_t>(FNext - FStart); }

private:
    void Fill(std::uint64_t& acc, unsigned& bits) {
        while (bits <= 55) {
            if (FBlockLeft == 0) {
                if (FNext >= FEnd || FCutShort) return;
                const unsigned n = *FNext;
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
                const unsigned take = (63 - bits) >> 3;
                acc |= word << bits;
                bits += take * 8;
                acc &= (std::uint64_t(1) << bits) - 1;
                FNext += take;
                FBlockLeft -= take;
            } else {
                acc |= std::uint64_t(*FNext++) << bits;
                bits += 8;
                --FBlockLeft;
            }
        }
    }

    const std::uint8_t* FStart;
    const std::uint8_t* FNext;
    const std::uint8_t* FEnd;
    TProgressRelay& FProgress;
    std::uint64_t FAcc = 0;
    unsigned FBits = 0;
    unsigned FBlockLeft = 0;
    bool FCutShort = false;
};

// The rows of the target: bottom-up, in plain or interlaced order.
class TRowOrder {
public:
    TRowOrder(std::uint8_t* base, int width, int height, int bits, bool interlaced)
        : W(static_cast<unsigned>(width)), H(height), FBase(base),
          FStride(static_cast<std::size_t>(DibStride(width, bits))),
          EndAddress(reinterpret_cast<std::uintptr_t>(base) + FStride * static_cast<std::size_t>(height)),
          FInterlaced(interlaced) {
        // A row of width 0 can hold nothing: the picture counts as complete.
        if (W == 0) Y = H;
        if (Y < H) Row = RowAt(0);
    }
    bool Done() const { return Y >= H; }
    bool Interlaced() const { return FInterlaced; }
    std::size_t Stride() const { return FStride; }
    void Next() {
        Y = FInterlaced ? NextInterlacedRow(Y, H, FPass) : Y + 1;
        if (Y < H) Row = RowAt(Y);
    }
    // Zeroes the bytes after the pixels of every row.
    void ClearPadding(int bits) {
        const std::size_t used = (static_cast<std::size_t>(W) * static_cast<unsigned>(bits) + 7) / 8;
        if (used == FStride) return;
        for (int y = 0; y < H; ++y) std::memset(RowAt(y) + used, 0, FStride - used);
    }
    // Zeroes what was not stored: the current row from pixel x on (a byte
    // holding stored pixels has zero in the rest) and every row still to come.
    void ClearRest(unsigned x, int bits) {
        if (Done()) return;
        const std::size_t from = (static_cast<std::size_t>(x) * static_cast<unsigned>(bits) + 7) / 8;
        std::memset(Row + from, 0, FStride - from);
        for (Next(); !Done(); Next()) std::memset(Row, 0, FStride);
    }

    const unsigned W;
    const int H;
    int Y = 0;
    std::uint8_t* Row = nullptr;

private:
    std::uint8_t* RowAt(int y) const { return FBase + static_cast<std::size_t>(H - 1 - y) * FStride; }
    std::uint8_t* FBase;
    std::size_t FStride;

public:
    // One past the last byte of the rows.
    const std::uintptr_t EndAddress;

private:
    bool FInterlaced;
    int FPass = 0;
};

// Stores pixel values of Bits bits, row after row; pixels after the last row are ignored.
template <int Bits> class TPixelWriter {
public:
    explicit TPixelWriter(TRowOrder& rows) : FRows(rows) {}
    void Put(std::uint8_t v) {
        if (FRows.Done()) return;
        std::uint8_t* row = FRows.Row;
        // Values beyond the depth (a code size above the table's) keep their low bits.
        if constexpr (Bits < 8) v &= (1u << Bits) - 1;
        if constexpr (Bits == 8) {
            row[X] = v;
        } else if constexpr (Bits == 4) {
            if (X & 1)
                row[X >> 1] |= v;
            else
                row[X >> 1] = static_cast<std::uint8_t>(v << 4);
        } else {
            if (X & 7)
                row[X >> 3] |= static_cast<std::uint8_t>(v << (7 - (X & 7)));
            else
                row[X >> 3] = static_cast<std::uint8_t>(v << 7);
        }
        if (++X == FRows.W) {
            X = 0;
            FRows.Next();
        }
    }
    unsigned X = 0;

private:
    TRowOrder& FRows;
};

// Walks the table for code into the stack, exactly as the table says: the
// previous string and its first pixel for a code not in the table yet.
// Returns the number of pixels pushed (last pixel first), or 0 for a loop in
// the table when damaged data are accepted.
unsigned WalkString(TLzwTables& t, unsigned code, unsigned nextFree, unsigned prevCode, std::uint8_t& firstPixel,
                    unsigned pixelMask, bool acceptDamaged) {
    unsigned sp = 0;
    unsigned cur = code;
    if (cur >= nextFree) {
        t.Stack[sp++] = firstPixel;
        cur = prevCode;
    }
    while (cur > pixelMask) {
        if (sp > MaxCodes) {
            if (!acceptDamaged) throw EInvalidGraphicOperation(SGIFDecodeError);
            return 0;
        }
        t.Stack[sp++] = t.Suffix[cur];
        cur = t.Prefix[cur];
    }
    firstPixel = static_cast<std::uint8_t>(cur & pixelMask);
    t.Stack[sp++] = firstPixel;
    return sp;
}

// Everything the decoding loops share.
struct TDecodeJob {
    TLzwTables& Tables;
    TCodeReader& Reader;
    TRowOrder& Rows;
    unsigned MinCodeSize;
    unsigned PixelMask;
    bool AcceptDamaged;
    bool& Damaged;
};

// Data that run out before the last row: a damaged frame, or a failure when
// damaged data are refused.
void CheckDataEnd(const TDecodeJob& job, unsigned code) {
    if (code != EndOfData || job.Rows.Done()) return;
    if (!job.AcceptDamaged) throw EReadError(SReadError);
    job.Damaged = true;
}

// The exact table walk for any depth and any stream.
template <int Bits> void DecodeWalking(const TDecodeJob& job) {
    TLzwTables& t = job.Tables;
    TPixelWriter<Bits> out(job.Rows);
    const unsigned clearCode = 1u << job.MinCodeSize;
    const unsigned endCode = clearCode + 1;
    const unsigned firstFree = clearCode + 2;
    const unsigned initialCodeSize = job.MinCodeSize + 1;
    unsigned codeSize = initialCodeSize;
    unsigned maxCode = 1u << codeSize;
    unsigned nextFree = firstFree;
    bool tableFull = false;
    unsigned prevCode = 0;
    std::uint8_t firstPixel = 0;

    // The first code of the data and the first code after a clear code start
    // a new table: they are stored directly and add no entry. Clear codes in
    // a row start it again, and an end code there simply ends the data.
    bool startOfTable = !job.Damaged;
    unsigned code = EndOfData;
    try {
        code = job.Reader.Read(codeSize, maxCode - 1);
        while (code != endCode && code != EndOfData && !job.Rows.Done()) {
            if (code == clearCode) {
                codeSize = initialCodeSize;
                maxCode = 1u << codeSize;
                nextFree = firstFree;
                startOfTable = true;
            } else if (startOfTable) {
                startOfTable = false;
                tableFull = false;
                prevCode = code;
                firstPixel = static_cast<std::uint8_t>(code & job.PixelMask);
                out.Put(firstPixel);
            } else {
                // A clamped code size stops at the first code that is not a clear code.
                if (job.Damaged) break;
                const unsigned length =
                    WalkString(t, code, nextFree, prevCode, firstPixel, job.PixelMask, job.AcceptDamaged);
                if (length == 0) {
                    job.Damaged = true;
                    break;
                }
                for (unsigned i = length; i-- > 0;) out.Put(t.Stack[i]);
                if (!tableFull) {
                    t.Prefix[nextFree] = static_cast<std::uint16_t>(prevCode);
                    t.Suffix[nextFree] = firstPixel;
                    CountEntry(nextFree, maxCode, codeSize, tableFull);
                }
                prevCode = code;
            }
            code = job.Reader.Read(codeSize, maxCode - 1);
        }
        CheckDataEnd(job, code);
    } catch (...) {
        job.Rows.ClearRest(out.X, Bits);
        throw;
    }
    job.Rows.ClearRest(out.X, Bits);
}

// The decoding state of DecodeBytes that a run of copied strings advances.
struct TCopyState {
    TLzwTables& Tables;
    TRowOrder& Rows;
    TCodeReader& Reader;
    std::uint64_t& Acc;
    unsigned& Bits;
    unsigned& CodeSize;
    unsigned& MaxCode;
    unsigned& NextFree;
    bool& TableFull;
    unsigned& PrevCode;
    std::uint8_t& FirstPixel;
    const std::uint8_t*& PrevStart;
    unsigned& PrevStartX;
    unsigned& PrevLength;
    std::uint16_t& PrevFlags;
    std::uint64_t& PrevBytes;
    unsigned& X;
    std::uint8_t*& Row;
    unsigned PixelMask;
    std::uintptr_t EndAddress;
    std::uint16_t PastRowEnd;
};

constexpr unsigned NoPendingCode = 0x10000;

// The common case of DecodeBytes kept in registers of its own: codes whose
// strings are copied from earlier output without running past a row's end,
// while the table is growing. Starts with code, already read; returns the
// first code it leaves to the general loop, or NoPendingCode when the rows
// are finished or the table has just become full.
[[gnu::noinline]] unsigned CopyRun(const TCopyState& s, unsigned code) {
    TLzwTables& t = s.Tables;
    const unsigned pixelMask = s.PixelMask;
    const std::uintptr_t endAddress = s.EndAddress;
    const std::uint16_t pastRowEnd = s.PastRowEnd;
    const unsigned width = s.Rows.W;
    std::uint64_t acc = s.Acc;
    unsigned bits = s.Bits;
    unsigned codeSize = s.CodeSize;
    unsigned maxCode = s.MaxCode;
    unsigned nextFree = s.NextFree;
    unsigned prevCode = s.PrevCode;
    std::uint8_t firstPixel = s.FirstPixel;
    const std::uint8_t* prevStart = s.PrevStart;
    unsigned prevStartX = s.PrevStartX;
    unsigned prevLength = s.PrevLength;
    std::uint16_t prevFlags = s.PrevFlags;
    std::uint64_t prevBytes = s.PrevBytes;
    unsigned x = s.X;
    std::uint8_t* row = s.Row;
    bool tableFull = false;
    auto save = [&] {
        s.Acc = acc;
        s.Bits = bits;
        s.CodeSize = codeSize;
        s.MaxCode = maxCode;
        s.NextFree = nextFree;
        s.TableFull = tableFull;
        s.PrevCode = prevCode;
        s.FirstPixel = firstPixel;
        s.PrevStart = prevStart;
        s.PrevStartX = prevStartX;
        s.PrevLength = prevLength;
        s.PrevFlags = prevFlags;
        s.PrevBytes = prevBytes;
        s.X = x;
        s.Row = row;
    };
    unsigned pending = NoPendingCode;
    try {
        for (;;) {
            std::uint8_t* const start = row + x;
            const unsigned startX = x;
            unsigned length;
            std::uint64_t bytes = 0;
            if (code < nextFree) {
                const std::uint16_t info = t.Info[code];
                if (info & (NotCopyable | Crosses)) {
                    pending = code;
                    break;
                }
                length = info & LengthMask;
                if (length <= ShortString && startX + ShortString <= width) {
                    bytes = t.Bytes[code];
                    firstPixel = static_cast<std::uint8_t>(bytes);
                    std::memcpy(start, &bytes, 8);
                    goto stored;
                }
                const std::uint8_t* src = t.Source[code];
                const unsigned wide = (length + 15) & ~15u;
                // Wide reads and writes stay inside the row, the byte values or the rows.
                if (startX + wide > width ||
                    (code > pixelMask && reinterpret_cast<std::uintptr_t>(src) + wide > endAddress)) {
                    pending = code;
                    break;
                }
                firstPixel = *src;
                CopyWide(start, src, length);
            } else if (code == nextFree && !(prevFlags & (NotCopyable | Crosses)) &&
                       startX + ((prevLength + 16) & ~15u) <= width) {
                // The previous string followed by its own first pixel.
                const std::uint8_t* src = prevStart;
                length = prevLength + 1;
                bytes = Extended(prevBytes, prevLength, firstPixel);
                CopyWide(start, src, prevLength);
                start[prevLength] = firstPixel;
            } else {
                pending = code;
                break;
            }
        stored:
            StoreCopyableEntry(t, nextFree, prevCode, firstPixel, prevStart, prevStartX, prevLength, prevFlags,
                               prevBytes);
            CountEntry(nextFree, maxCode, codeSize, tableFull);
            prevCode = code;
            prevStart = start;
            prevStartX = startX;
            prevLength = length;
            prevFlags = startX + length < width ? 0 : pastRowEnd;
            prevBytes = bytes;
            x += length;
            if (x == width) {
                x = 0;
                s.Rows.Next();
                row = s.Rows.Row;
                if (s.Rows.Done()) break;
            }
            if (tableFull) break;
            code = s.Reader.Take(acc, bits, codeSize, maxCode - 1);
        }
    } catch (...) {
        save();
        throw;
    }
    save();
    return pending;
}

// 8-bit rows of a well-formed table layout (every single-pixel code below the
// clear code), copying strings from earlier output.
void DecodeBytes(const TDecodeJob& job) {
    TLzwTables& t = job.Tables;
    TRowOrder& rows = job.Rows;
    const unsigned pixelMask = job.PixelMask;
    const unsigned clearCode = 1u << job.MinCodeSize;
    const unsigned endCode = clearCode + 1;
    const unsigned firstFree = clearCode + 2;
    const unsigned initialCodeSize = job.MinCodeSize + 1;
    for (unsigned c = 0; c < firstFree; ++c) {
        t.Source[c] = ByteValues.Values + (c & 255);
        t.SourceX[c] = 0;
        t.Info[c] = c <= pixelMask ? 1 : NotCopyable | Unstable;
        t.Bytes[c] = c & 255;
    }
    unsigned codeSize = initialCodeSize;
    unsigned maxCode = 1u << codeSize;
    unsigned nextFree = firstFree;
    bool tableFull = false;
    bool startOfTable = true;
    unsigned prevCode = 0;
    std::uint8_t firstPixel = 0;
    // The previous code's output: where it starts, its length, and its flags
    // for the entry that extends it.
    const std::uint8_t* prevStart = nullptr;
    unsigned prevStartX = 0;
    unsigned prevLength = 0;
    std::uint16_t prevFlags = NotCopyable | Unstable;
    // The previous output itself when it is short and copyable.
    std::uint64_t prevBytes = 0;

    const unsigned width = rows.W;
    const std::uintptr_t endAddress = rows.EndAddress;
    const std::size_t stride = rows.Stride();
    // Output that runs past a row's end can be copied later only in plain row order.
    const std::uint16_t pastRowEnd = rows.Interlaced() ? NotCopyable : Crosses;
    unsigned x = 0;
    std::uint8_t* row = rows.Row;
    TCodeReader& reader = job.Reader;
    std::uint64_t acc = 0;
    unsigned bits = 0;
    // Stores length bytes from src, crossing rows as needed.
    auto store = [&](const std::uint8_t* src, unsigned length) {
        while (length && !rows.Done()) {
            const unsigned n = std::min(length, width - x);
            std::memcpy(row + x, src, n);
            src += n;
            length -= n;
            x += n;
            if (x == width) {
                x = 0;
                rows.Next();
                row = rows.Row;
            }
        }
    };

    // Copies a string of earlier output that may run on into the next rows
    // (plain row order: the next row lies one stride lower in memory).
    auto copyAcross = [&](const std::uint8_t* src, unsigned srcX, unsigned length) {
        while (length && !rows.Done()) {
            const unsigned n = std::min({length, width - x, width - srcX});
            std::memcpy(row + x, src, n);
            src += n;
            srcX += n;
            length -= n;
            x += n;
            if (srcX == width && length) {
                src -= width + stride;
                srcX = 0;
            }
            if (x == width) {
                x = 0;
                rows.Next();
                row = rows.Row;
            }
        }
    };

    const TCopyState copyState{t,         rows,      reader,   acc,        bits,      codeSize,   maxCode,
                               nextFree,  tableFull, prevCode, firstPixel, prevStart, prevStartX, prevLength,
                               prevFlags, prevBytes, x,        row,        pixelMask, endAddress, pastRowEnd};
    unsigned code = EndOfData;
    try {
        while (!rows.Done()) {
            code = reader.Take(acc, bits, codeSize, maxCode - 1);
            if (!startOfTable && !tableFull) {
                code = CopyRun(copyState, code);
                if (code == NoPendingCode) continue;
            }
            std::uint8_t* const start = row + x;
            const unsigned startX = x;
            unsigned length;
            std::uint16_t flags; // of this code's output, for the next entry
            const std::uint16_t info = code < nextFree ? t.Info[code] : NotCopyable;
            if (!(info & NotCopyable)) {
                // A single pixel or a string of earlier output.
                const std::uint8_t* src = t.Source[code];
                length = info & LengthMask;
                firstPixel = *src;
                const unsigned wide = (length + 15) & ~15u;
                // Wide reads stay inside the byte values or the rows.
                const bool readable = code <= pixelMask || reinterpret_cast<std::uintptr_t>(src) + wide <= endAddress;
                const bool inRow = !(info & Crosses) && readable;
                if (inRow && startX + 16 <= width && length <= 16) {
                    Copy16(start, src);
                    x += length;
                    if (x == width) {
                        x = 0;
                        rows.Next();
                        row = rows.Row;
                    }
                } else if (inRow && startX + wide <= width) {
                    CopyWide(start, src, length);
                    x += length;
                    if (x == width) {
                        x = 0;
                        rows.Next();
                        row = rows.Row;
                    }
                } else if (info & Crosses) {
                    copyAcross(src, t.SourceX[code], length);
                } else {
                    store(src, length);
                }
                flags = 0;
                if (startOfTable) {
                    startOfTable = false;
                    tableFull = false;
                    prevCode = code;
                    prevStart = start;
                    prevStartX = startX;
                    prevLength = 1;
                    prevFlags = startX + 1 < width ? 0 : pastRowEnd;
                    prevBytes = firstPixel;
                    continue;
                }
            } else if (code == clearCode) {
                codeSize = initialCodeSize;
                maxCode = 1u << codeSize;
                nextFree = firstFree;
                startOfTable = true;
                continue;
            } else if (code == endCode || code == EndOfData) {
                break;
            } else if (startOfTable) {
                // Not a single-pixel code, yet first after a clear: its low bits are stored.
                startOfTable = false;
                tableFull = false;
                prevCode = code;
                firstPixel = static_cast<std::uint8_t>(code & pixelMask);
                const std::uint8_t pixel = firstPixel;
                store(&pixel, 1);
                prevStart = start;
                prevStartX = startX;
                prevLength = 1;
                prevFlags = NotCopyable | Unstable;
                prevBytes = 0;
                continue;
            } else if (code == nextFree && !(prevFlags & NotCopyable)) {
                // The previous string followed by its own first pixel; the
                // previous string ends right where this one starts.
                const std::uint8_t* src = prevStart;
                length = prevLength + 1;
                if (!(prevFlags & Crosses) && startX + ((length + 15) & ~15u) <= width) {
                    CopyWide(start, src, prevLength);
                    start[prevLength] = firstPixel;
                    x += length;
                    if (x == width) {
                        x = 0;
                        rows.Next();
                        row = rows.Row;
                    }
                } else {
                    copyAcross(src, prevStartX, prevLength);
                    const std::uint8_t pixel = firstPixel;
                    store(&pixel, 1);
                }
                flags = 0;
            } else {
                // Anything else walks the table.
                std::uint8_t walked = firstPixel;
                length = WalkString(t, code, nextFree, prevCode, walked, pixelMask, job.AcceptDamaged);
                if (length == 0) {
                    job.Damaged = true;
                    break;
                }
                firstPixel = walked;
                std::reverse(t.Stack, t.Stack + length);
                store(t.Stack, length);
                const bool stable = code < nextFree ? !(info & Unstable) : code == nextFree && !(prevFlags & Unstable);
                flags = stable ? 0 : Unstable;
            }
            if (!tableFull) {
                StoreCopyableEntry(t, nextFree, prevCode, firstPixel, prevStart, prevStartX, prevLength, prevFlags,
                                   prevBytes);
                CountEntry(nextFree, maxCode, codeSize, tableFull);
            }
            // The entry that extends this output can be copied when the output is
            // stable; it runs on into the next row when the pixel after it does.
            prevCode = code;
            prevStart = start;
            prevStartX = startX;
            prevLength = length;
            prevFlags = static_cast<std::uint16_t>(flags | (flags & Unstable ? NotCopyable : 0) |
                                                   (startX + length < width ? 0 : pastRowEnd));
            // A copyable output lies whole in its row.
            prevBytes = 0;
            if (!(prevFlags & (NotCopyable | Crosses)) && length <= ShortString)
                for (unsigned i = length; i-- > 0;) prevBytes = prevBytes << 8 | start[i];
        }
        // The loop ends on the row after the last: one more code is read, as the
        // walking decoder does.
        if (rows.Done()) code = reader.Take(acc, bits, codeSize, maxCode - 1);
        CheckDataEnd(job, code);
    } catch (...) {
        rows.ClearRest(x, 8);
        throw;
    }
    // Also clears what wide copies wrote ahead of the last stored pixel.
    rows.ClearRest(x, 8);
}

} // namespace

void DecodeLZW(TMemoryStream& encoded, int width, int height, int bits, bool interlaced, TGIFImage* sender,
               bool& damaged, std::uint8_t* pixels, bool acceptDamaged, TLzwLoop loop) {
    damaged = false;
    TTablesLease tables;
    ReportLzwProgress(sender, TProgressStage::psStarting, 0);
    try {
        if (bits != 1 && bits != 4 && bits != 8) throw EInvalidGraphicOperation(SGIFWrongColorCount);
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
        TProgressRelay progress(sender, available);
        TCodeReader reader(data + 1, available - 1, progress);
        TRowOrder rows(pixels, width, height, bits, interlaced);
        rows.ClearPadding(bits);
        // Every code below the clear code is a pixel value, whatever the size of
        // the colour table: encoders write smaller code sizes when a frame uses
        // only low indices.
        const TDecodeJob job{*tables, reader, rows, minCodeSize, (1u << minCodeSize) - 1, acceptDamaged, damaged};
        if (bits == 8 && !damaged && loop == TLzwLoop::Fastest)
            DecodeBytes(job);
        else if (bits == 8)
            DecodeWalking<8>(job);
        else if (bits == 4)
            DecodeWalking<4>(job);
        else
            DecodeWalking<1>(job);
        encoded.SetPosition(static_cast<std::int64_t>(start + 1 + reader.Position()));
    } catch (const Exception& e) {
        ReportLzwProgress(sender, TProgressStage::psEnding, 0, e.Message());
        throw;
    }
    ReportLzwProgress(sender, TProgressStage::psEnding, 100);
}

} // namespace vv
