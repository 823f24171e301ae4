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
// strings are also kept whole in the table and stored as one word (data of
// many bits per pixel, whose strings are short), or every string up to 32
// pixels is copied in two fixed chunks (longer strings), and the common
// run of copies has a loop of its own (CopyRun) whose state lives in plain
// locals; inside it, the strings that fit one chunk well before the row's
// end have a tighter loop still. 1- and 4-bit frames are expanded as bytes
// into one long run in stream order, where no string meets a row's end, and
// packed afterwards. The tight loops give the entries they start no prefix
// and suffix: the table walk copies those strings from the output instead.
// A code past the table (damaged data) would read prefixes and suffixes of
// earlier tables, so such a frame is decoded again by the table walk alone.
//
// Every loop keeps the state that changes code by code (TDecodeState) in a
// local copy, which the compiler holds in registers, and stores it back once
// when it leaves.
#include "codec/LzwDecoder.h"

#include "codec/GifImage.h"
#include "codec/LzwCommon.h"
#include "codec/RowPacking.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vv {

namespace {
constexpr int MaxCodes = 4096;
} // namespace

struct TLzwTables {
    std::uint16_t Prefix[MaxCodes];
    std::uint8_t Suffix[MaxCodes];
    // One entry more than codes: the copying loop starts the entry after
    // the last before it knows that the table is full.
    std::uint16_t Info[MaxCodes + 1];
    const std::uint8_t* Source[MaxCodes + 1];
    // The string itself, first pixel in the low byte, for copyable codes of
    // at most ShortString pixels: stored without reading earlier output.
    std::uint64_t Bytes[MaxCodes + 1];
    std::uint8_t Stack[MaxCodes + 2];
};

namespace {

static_assert(std::endian::native == std::endian::little, "the code reader loads little-endian words");

constexpr unsigned EndOfData = 65535;

// Per-code facts for 8-bit rows: the string length and two flags.
constexpr std::uint16_t LengthMask = 0x1FFF;
constexpr std::uint16_t NotCopyable = 0x8000; // walk the table instead
constexpr std::uint16_t Unstable = 0x4000;    // the chain may change before the next clear
constexpr std::uint16_t Crosses = 0x2000;     // runs on into the next row (plain row order only)
constexpr unsigned ShortString = 8;
// Strings of up to LongString pixels are copied in two fixed chunks where
// strings longer than ShortString are common.
constexpr unsigned LongString = 32;
enum class TStringSizes { Short, Long };

// The bytes of a string of length pixels followed by pixel. Only strings of
// at most ShortString pixels are read from their bytes, so beyond that the
// result is left meaningless rather than costing a branch.
inline std::uint64_t Extended(std::uint64_t bytes, unsigned length, std::uint8_t pixel) {
    return bytes | std::uint64_t(pixel) << (8 * length % 64);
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
    alignas(16) std::uint8_t Values[256 + LongString];
    TByteValues() {
        for (int i = 0; i < 256; ++i) Values[i] = static_cast<std::uint8_t>(i);
        std::memset(Values + 256, 0, LongString);
    }
};
const TByteValues ByteValues;

// Relays the position in the data as a percentage, once per change; the
// next position worth a report is kept so that most calls only compare.
class TProgressRelay {
public:
    TProgressRelay(const TLzwProgress& progress, std::size_t dataSize)
        : FProgress(progress), FDataSize(dataSize), FNextReport(progress && dataSize > 0 ? 0 : SIZE_MAX) {}
    void Position(std::size_t position) {
        if (position < FNextReport) return;
        const std::size_t percent = position * 100 / FDataSize;
        FNextReport = ((percent + 1) * FDataSize + 99) / 100;
        FProgress(TProgressStage::psRunning, static_cast<std::uint8_t>(std::min<std::size_t>(percent, 100)), {});
    }
    // How far position lies before the next report.
    std::size_t ReportDistance(std::size_t position) const {
        return position < FNextReport ? FNextReport - position : 0;
    }

private:
    const TLzwProgress& FProgress;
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

    // Takes the next code from acc, the bits read ahead (bits of them),
    // refilling it from the data when it holds fewer than codeSize bits.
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
    // Where a loop that reads words itself stands: the bits read ahead, the
    // next byte and the end of the bytes it may read in words.
    struct TWordReading {
        std::uint64_t Acc;
        unsigned Bits;
        const std::uint8_t* Next;
        const std::uint8_t* QuietEnd;
    };
    // For such a loop that has come fewer than 8 bytes before its quiet end:
    // refills across the sub-block's end, unless a progress report comes
    // first. Returns whether the loop may go on reading; when not, a report
    // may be due after the refill (ReportIfDue).
    [[gnu::noinline]] bool Cross(TWordReading& reading) {
        TakenUpTo(reading.Next);
        if (FProgress.ReportDistance(Position()) <= FBlockLeft) return false;
        // In locals, which the filling keeps in registers.
        std::uint64_t acc = reading.Acc;
        unsigned bits = reading.Bits;
        if (!StepOver(acc, bits)) Fill(acc, bits);
        reading.Acc = acc;
        reading.Bits = bits;
        reading.Next = FNext;
        reading.QuietEnd = FNext + QuietBytes();
        return FProgress.ReportDistance(Position()) > 0;
    }
    void ReportIfDue() { FProgress.Position(Position()); }
    // Back to the first sub-block; progress goes on from the last report.
    void Restart() {
        FNext = FStart;
        FBlockLeft = 0;
        FCutShort = false;
    }
    std::size_t Position() const { return static_cast<std::size_t>(FNext - FStart); }
    std::size_t Size() const { return static_cast<std::size_t>(FEnd - FStart); }

    // Bytes from the current one that can be taken in words without
    // leaving the sub-block or reaching the next progress report.
    std::size_t QuietBytes() const { return std::min<std::size_t>(FBlockLeft, FProgress.ReportDistance(Position())); }
    const std::uint8_t* Next() const { return FNext; }
    // Moves on to next, taken within the sub-block.
    void TakenUpTo(const std::uint8_t* next) {
        FBlockLeft -= static_cast<unsigned>(next - FNext);
        FNext = next;
    }

private:
    // The common crossing in words: the rest of the sub-block (fewer than 8
    // bytes) and the start of a next one of 8 bytes or more, whole in the
    // data. Bits above the count are then the data that follow in that
    // sub-block.
    bool StepOver(std::uint64_t& acc, unsigned& bits) {
        const unsigned left = FBlockLeft;
        if (FCutShort || left >= 8 || bits + 8 * left > 55) return false;
        const auto after = static_cast<std::size_t>(FEnd - FNext) - left;
        if (after < 9 || FNext[left] < 8 || FNext[left] >= after) return false;
        std::uint64_t word;
        std::memcpy(&word, FNext, 8);
        acc |= (word & ((std::uint64_t(1) << (8 * left)) - 1)) << bits;
        bits += 8 * left;
        FBlockLeft = FNext[left];
        FNext += left + 1;
        std::memcpy(&word, FNext, 8);
        acc |= word << bits;
        const unsigned take = (63 - bits) >> 3;
        FNext += take;
        FBlockLeft -= take;
        bits |= 56;
        return true;
    }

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
    unsigned FBlockLeft = 0;
    bool FCutShort = false;
};

// Stores the low bytes of a short string that fit before rowEnd, which lies
// fewer than 8 bytes after start and at least 8 after the row's start: the
// word that ends the row keeps its bytes before start. Nothing past the row
// is written (its padding or the row before it).
inline void StoreAtRowEnd(std::uint8_t* start, std::uint8_t* rowEnd, std::uint64_t bytes) {
    const unsigned kept = 8 * (8 - static_cast<unsigned>(rowEnd - start));
    std::uint64_t word;
    std::memcpy(&word, rowEnd - 8, 8);
    word = (word & ((std::uint64_t(1) << kept) - 1)) | bytes << kept;
    std::memcpy(rowEnd - 8, &word, 8);
}

// The rows of the target: bottom-up, in plain or interlaced order.
class TRowOrder {
public:
    TRowOrder(std::uint8_t* base, int width, int height, int bits, bool interlaced)
        : W(static_cast<unsigned>(width)), H(height), FBase(base),
          FStride(static_cast<std::size_t>(DibStride(width, bits))),
          EndAddress(reinterpret_cast<std::uintptr_t>(base) + FStride * static_cast<std::size_t>(height)),
          FInterlaced(interlaced) {
        Restart();
    }
    // Back to the first row.
    void Restart() {
        // A row of width 0 can hold nothing: the picture counts as complete.
        Y = W == 0 ? H : 0;
        FPass = 0;
        if (Y < H) Row = RowAt(0);
    }
    bool Done() const { return Y >= H; }
    bool Interlaced() const { return FInterlaced; }
    std::size_t Stride() const { return FStride; }
    // The column of a pixel in the rows (8 bits per pixel).
    unsigned ColumnOf(const std::uint8_t* pixel) const {
        return static_cast<unsigned>(static_cast<std::size_t>(pixel - FBase) % FStride);
    }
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

// The decoding state that changes code by code.
struct TDecodeState {
    std::uint64_t Acc = 0; // bits read ahead, lowest first
    unsigned Bits = 0;     // how many
    unsigned CodeSize = 0;
    unsigned CodeMask = 0; // (1 << CodeSize) - 1
    unsigned NextFree = 0;
    bool TableFull = false;
    // The next code starts a table: it is stored directly and adds no entry.
    bool StartOfTable = true;
    bool Damaged = false;
    unsigned PrevCode = 0;
    std::uint8_t FirstPixel = 0; // of the previous code's string
    // The previous code's output, for the entry that extends it: where it
    // starts, its length, its flags and, when short and copyable, its bytes.
    const std::uint8_t* PrevStart = nullptr;
    unsigned PrevLength = 0;
    std::uint16_t PrevFlags = NotCopyable | Unstable;
    std::uint64_t PrevBytes = 0;
    // Where the next pixel goes.
    unsigned X = 0;
    std::uint8_t* Row = nullptr;
};

// What the loops share for a frame, fixed while it decodes.
struct TDecodeJob {
    TLzwTables* Tables;
    TCodeReader* Reader;
    TRowOrder* Rows;
    unsigned MinCodeSize;
    unsigned PixelMask;
    bool AcceptDamaged;
    TStringSizes Sizes; // the strings the data hold, most of them
};

inline unsigned NextCode(TCodeReader& reader, TDecodeState& s) {
    return reader.Take(s.Acc, s.Bits, s.CodeSize, s.CodeMask);
}

// A clear code: the table starts again with the shortest codes.
inline void StartTable(TDecodeState& s, unsigned minCodeSize) {
    s.CodeSize = minCodeSize + 1;
    s.CodeMask = (1u << s.CodeSize) - 1;
    s.NextFree = (1u << minCodeSize) + 2;
    s.StartOfTable = true;
}

// The first code of a table: it adds no entry.
inline void TakeFirstCode(TDecodeState& s, unsigned code, std::uint8_t pixel) {
    s.StartOfTable = false;
    s.TableFull = false;
    s.PrevCode = code;
    s.FirstPixel = pixel;
}

// The table has one more entry: the code size grows when the next code no
// longer fits, until codes of 12 bits fill the table.
inline void CountEntry(TDecodeState& s) {
    if (++s.NextFree <= s.CodeMask) return;
    if (s.CodeSize < 12) {
        ++s.CodeSize;
        s.CodeMask = s.CodeMask << 1 | 1;
    } else {
        s.TableFull = true;
    }
}

// Moves on by length pixels just stored in the row; returns whether that
// filled the row, which moves on to the next row.
inline bool Advance(TDecodeState& s, TRowOrder& rows, unsigned width, unsigned length) {
    s.X += length;
    if (s.X != width) return false;
    s.X = 0;
    rows.Next();
    s.Row = rows.Row;
    return true;
}

// Remembers the output of code, which the next entry extends.
inline void RememberOutput(TDecodeState& s, unsigned code, const std::uint8_t* start, unsigned length,
                           std::uint16_t flags, std::uint64_t bytes) {
    s.PrevCode = code;
    s.PrevStart = start;
    s.PrevLength = length;
    s.PrevFlags = flags;
    s.PrevBytes = bytes;
}

// The entry of the byte-copying decoder at the next free code: the previous
// output followed by the first pixel of the current one.
inline void AddCopyableEntry(TLzwTables& t, TDecodeState& s) {
    const unsigned code = s.NextFree;
    t.Prefix[code] = static_cast<std::uint16_t>(s.PrevCode);
    t.Suffix[code] = s.FirstPixel;
    t.Source[code] = s.PrevStart;
    t.Info[code] = static_cast<std::uint16_t>(((s.PrevLength + 1) & LengthMask) | s.PrevFlags);
    t.Bytes[code] = Extended(s.PrevBytes, s.PrevLength, s.FirstPixel);
    CountEntry(s);
}

// Stores one pixel value of Bits bits; pixels after the last row are ignored.
template <int Bits> inline void PutPixel(TDecodeState& s, TRowOrder& rows, std::uint8_t v) {
    if (rows.Done()) return;
    std::uint8_t* row = s.Row;
    const unsigned x = s.X;
    // Values beyond the depth (a code size above the table's) keep their low bits.
    if constexpr (Bits < 8) v &= (1u << Bits) - 1;
    if constexpr (Bits == 8) {
        row[x] = v;
    } else if constexpr (Bits == 4) {
        if (x & 1)
            row[x >> 1] |= v;
        else
            row[x >> 1] = static_cast<std::uint8_t>(v << 4);
    } else {
        if (x & 7)
            row[x >> 3] |= static_cast<std::uint8_t>(v << (7 - (x & 7)));
        else
            row[x >> 3] = static_cast<std::uint8_t>(v << 7);
    }
    Advance(s, rows, rows.W, 1);
}

// Stores length bytes of 8-bit pixels from src, crossing rows as needed.
inline void StoreAcross(TDecodeState& s, TRowOrder& rows, const std::uint8_t* src, unsigned length) {
    while (length && !rows.Done()) {
        const unsigned n = std::min(length, rows.W - s.X);
        std::memcpy(s.Row + s.X, src, n);
        src += n;
        length -= n;
        Advance(s, rows, rows.W, n);
    }
}

// Copies a string of earlier output that may run on into the next rows
// (plain row order: the next row lies one stride lower in memory).
inline void CopyAcross(TDecodeState& s, TRowOrder& rows, const std::uint8_t* src, unsigned length) {
    const unsigned width = rows.W;
    unsigned srcX = rows.ColumnOf(src);
    while (length && !rows.Done()) {
        const unsigned n = std::min({length, width - s.X, width - srcX});
        std::memcpy(s.Row + s.X, src, n);
        src += n;
        srcX += n;
        length -= n;
        if (srcX == width && length) {
            src -= width + rows.Stride();
            srcX = 0;
        }
        Advance(s, rows, width, n);
    }
}

// Walks the table for code into the stack, exactly as the table says: the
// previous string and its first pixel for a code not in the table yet.
// Returns the number of pixels pushed (last pixel first), or 0 for a loop in
// the table when damaged data are accepted. The byte-copying decoder
// (Copied) stops at the first code whose string it can copy from the output:
// its copying loop gives such codes no prefix and suffix.
template <bool Copied = false>
unsigned WalkString(TLzwTables& t, unsigned code, unsigned nextFree, unsigned prevCode, std::uint8_t& firstPixel,
                    unsigned pixelMask, bool acceptDamaged) {
    unsigned sp = 0;
    unsigned cur = code;
    if (cur >= nextFree) {
        t.Stack[sp++] = firstPixel;
        cur = prevCode;
    }
    while (cur > pixelMask) {
        if constexpr (Copied) {
            const std::uint16_t info = t.Info[cur];
            const unsigned length = info & LengthMask;
            if (!(info & (NotCopyable | Crosses)) && sp + length <= MaxCodes + 1) {
                // A string of earlier output, whole in its row.
                const std::uint8_t* src = t.Source[cur];
                for (unsigned i = length; i-- > 0;) t.Stack[sp++] = src[i];
                firstPixel = src[0];
                return sp;
            }
        }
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

// The exact table walk for any depth and any stream. Returns the code it
// stopped at.
template <int Bits> unsigned DecodeWalking(const TDecodeJob& job, TDecodeState& state) {
    TLzwTables& t = *job.Tables;
    TCodeReader& reader = *job.Reader;
    TRowOrder& rows = *job.Rows;
    const unsigned clearCode = 1u << job.MinCodeSize;
    const unsigned endCode = clearCode + 1;
    TDecodeState s = state;
    unsigned code = EndOfData;
    try {
        code = NextCode(reader, s);
        // Clear codes in a row start the table again, and an end code right
        // after one simply ends the data.
        while (code != endCode && code != EndOfData && !rows.Done()) {
            if (code == clearCode) {
                StartTable(s, job.MinCodeSize);
            } else if (s.StartOfTable) {
                TakeFirstCode(s, code, static_cast<std::uint8_t>(code & job.PixelMask));
                PutPixel<Bits>(s, rows, s.FirstPixel);
            } else {
                // A clamped code size stops at the first code that is not a clear code.
                if (s.Damaged) break;
                const unsigned length =
                    WalkString(t, code, s.NextFree, s.PrevCode, s.FirstPixel, job.PixelMask, job.AcceptDamaged);
                if (length == 0) {
                    s.Damaged = true;
                    break;
                }
                for (unsigned i = length; i-- > 0;) PutPixel<Bits>(s, rows, t.Stack[i]);
                if (!s.TableFull) {
                    t.Prefix[s.NextFree] = static_cast<std::uint16_t>(s.PrevCode);
                    t.Suffix[s.NextFree] = s.FirstPixel;
                    CountEntry(s);
                }
                s.PrevCode = code;
            }
            code = NextCode(reader, s);
        }
    } catch (...) {
        state = s;
        throw;
    }
    state = s;
    return code;
}

constexpr unsigned NoPendingCode = 0x10000;
// Returned by the byte-copying decoder for a frame that only the table walk
// decodes exactly.
constexpr unsigned WalkInstead = 0x20000;

// Output that runs past a row's end can be copied later only in plain row order.
inline std::uint16_t PastRowEnd(const TRowOrder& rows) { return rows.Interlaced() ? NotCopyable : Crosses; }

// The common case of DecodeBytes, kept small so that its state stays in
// registers: codes whose strings are copied from earlier output without
// running past a row's end, while the table is growing. Starts with code (a
// code of the data), already read; returns the first code it leaves to the
// general loop, or NoPendingCode when the rows are finished, the table has
// just become full or the next code needs a progress report or lies past the
// data. Codes are read across sub-block ends.
//
// The source, length and flags of the entry at the next free code are
// written as soon as the output it extends is known, as if the next code
// were that very entry (the previous string followed by its own first
// pixel); the next code completes it with its real first pixel. So the code
// not yet in the table is copied like any other.
//
// In a single row every source lies before the string copied from it, so a
// wide read stays inside the row whenever the wide write does (OneRow).
//
// Aligned so that the place of its loops in the cache lines, which their
// speed depends on, does not change with the code around.
template <TStringSizes Sizes, bool OneRow>
[[gnu::noinline, gnu::aligned(64)]] unsigned CopyRun(const TDecodeJob& job, TDecodeState& state, unsigned code) {
    TLzwTables& t = *job.Tables;
    TCodeReader& reader = *job.Reader;
    TRowOrder& rows = *job.Rows;
    const unsigned pixelMask = job.PixelMask;
    const std::uintptr_t endAddress = rows.EndAddress;
    const std::uint16_t pastRowEnd = PastRowEnd(rows);
    std::uint64_t acc = state.Acc;
    unsigned bits = state.Bits;
    unsigned codeSize = state.CodeSize;
    unsigned codeMask = state.CodeMask;
    unsigned nextFree = state.NextFree;
    // Where the codes are read in words as Take would, up to quietEnd - 8;
    // beyond, the general loop reads the next code.
    const std::uint8_t* next = reader.Next();
    const std::uint8_t* quietEnd = next + reader.QuietBytes();
    std::uint8_t* out = state.Row + state.X;
    std::uint8_t* rowEnd = state.Row + rows.W;
    unsigned prevLength = state.PrevLength;
    std::uint64_t prevBytes = state.PrevBytes;
    unsigned prevCode = state.PrevCode;
    // The entry that extends output of length at start, but for its last
    // pixel, which the next code gives. Its prefix waits too: the table walk
    // reads the prefixes of codes not yet in the table.
    auto startEntry = [&](const std::uint8_t* start, unsigned length, std::uint16_t flags) {
        t.Source[nextFree] = start;
        t.Info[nextFree] = static_cast<std::uint16_t>((length + 1) | flags);
    };
    startEntry(state.PrevStart, prevLength, state.PrevFlags);
    // Reads the next code; false when the general loop has to read it.
    const auto readCode = [&]() {
        if (bits < codeSize) {
            if (next + 8 <= quietEnd) {
                // Bits above the count are the data that follow in the sub-block,
                // which later fills add again in the same places.
                std::uint64_t word;
                std::memcpy(&word, next, 8);
                acc |= word << bits;
                next += (63 - bits) >> 3;
                // As many whole bytes as fit below bit 63: the same as adding them.
                bits |= 56;
            } else {
                TCodeReader::TWordReading reading{acc, bits, next, quietEnd};
                const bool goOn = reader.Cross(reading);
                acc = reading.Acc;
                bits = reading.Bits;
                next = reading.Next;
                quietEnd = reading.QuietEnd;
                // The data end: the general loop tells how.
                if (!goOn || bits < codeSize) return false;
            }
        }
        code = static_cast<unsigned>(acc) & codeMask;
        acc >>= codeSize;
        bits -= codeSize;
        return true;
    };
    // The end of a code of the loops below, whose output of length pixels
    // lies at out: starts the entry that extends it and reads the next code
    // with its table facts; false when the loop has to stop.
    std::uint16_t info;
    const auto nextInLoop = [&](unsigned length) {
        ++nextFree;
        startEntry(out, length, 0);
        out += length;
        prevLength = length;
        prevCode = code;
        if (nextFree > codeMask) {
            // A full table adds no entries: the general loop goes on.
            if (codeSize == 12) return false;
            ++codeSize;
            codeMask = codeMask << 1 | 1;
        }
        if (!readCode()) return false;
        info = t.Info[code];
        return true;
    };
    // Strings are copied whole in one chunk (a word for short strings) in
    // the loops below while it ends before the row does; so no such string
    // reaches the row's end.
    constexpr unsigned chunk = Sizes == TStringSizes::Short ? ShortString : LongString;
    std::uintptr_t chunkRoom = reinterpret_cast<std::uintptr_t>(rowEnd) - chunk;
    unsigned pending = NoPendingCode;
    for (;;) {
        // The code not yet in the table is the previous output followed by
        // its own first pixel; codes beyond it are not copyable.
        info = t.Info[code];
        if constexpr (Sizes == TStringSizes::Short) {
            // Short copyable strings (the flags lie above the length, so one
            // comparison tells both), in a loop of their own.
            bool stop = false;
            if (info <= ShortString && reinterpret_cast<std::uintptr_t>(out) < chunkRoom) {
                // The entry that this loop completes first was started
                // elsewhere: its prefix and suffix are kept for the table
                // walk. Later ones start and end here, strings whole in one
                // row that the walk copies instead.
                t.Prefix[nextFree] = static_cast<std::uint16_t>(prevCode);
                t.Suffix[nextFree] = static_cast<std::uint8_t>(code < nextFree ? t.Bytes[code] : prevBytes);
            }
            while (info <= ShortString && reinterpret_cast<std::uintptr_t>(out) < chunkRoom) {
                const std::uint64_t bytes = code < nextFree
                                                ? t.Bytes[code]
                                                : Extended(prevBytes, prevLength, static_cast<std::uint8_t>(prevBytes));
                std::memcpy(out, &bytes, 8);
                const auto first = static_cast<std::uint8_t>(bytes);
                t.Bytes[nextFree] = Extended(prevBytes, prevLength, first);
                prevBytes = bytes;
                if (!nextInLoop(info)) {
                    stop = true;
                    break;
                }
            }
            if (stop) break;
        } else {
            // Copyable strings of up to 32 pixels, in two chunks whatever
            // their lengths, in a loop of their own that, like the one above,
            // keeps prefixes and suffixes only for the first entry it ends.
            bool stop = false;
            // Wide reads stay inside the byte values or the rows.
            const auto readable = [&](const std::uint8_t* src) {
                return OneRow || code <= pixelMask || reinterpret_cast<std::uintptr_t>(src) + LongString <= endAddress;
            };
            const std::uint8_t* src = t.Source[code];
            if (info <= LongString && reinterpret_cast<std::uintptr_t>(out) < chunkRoom && readable(src)) {
                t.Prefix[nextFree] = static_cast<std::uint16_t>(prevCode);
                t.Suffix[nextFree] = *src;
                do {
                    // Both chunks are read before either is written: a read that
                    // overlaps a write still waiting to reach the cache is slow.
                    std::uint8_t chunks[LongString];
                    std::memcpy(chunks, src, LongString);
                    std::memcpy(out, chunks, LongString);
                    // The code not yet in the table ends with its own first pixel.
                    if (code == nextFree) out[info - 1] = chunks[0];
                    if (!nextInLoop(info)) {
                        stop = true;
                        break;
                    }
                    src = t.Source[code];
                } while (info <= LongString && reinterpret_cast<std::uintptr_t>(out) < chunkRoom && readable(src));
                prevBytes = 0;
            }
            if (stop) break;
        }
        if (info & (NotCopyable | Crosses)) {
            pending = code;
            break;
        }
        const unsigned length = info & LengthMask;
        std::uint8_t* const start = out;
        std::uint64_t bytes = 0;
        std::uint8_t first;
        if constexpr (Sizes == TStringSizes::Long) {
            // Two chunks whatever the length up to 32: no branch on lengths
            // that vary code by code.
            const std::uint8_t* src = t.Source[code];
            const unsigned wide = length <= LongString ? LongString : (length + 15) & ~15u;
            if (start + wide > rowEnd ||
                (!OneRow && code > pixelMask && reinterpret_cast<std::uintptr_t>(src) + wide > endAddress)) {
                pending = code;
                break;
            }
            // Both chunks are read before either is written: a read that
            // overlaps a write still waiting to reach the cache is slow.
            std::uint8_t chunks[LongString];
            std::memcpy(chunks, src, LongString);
            first = chunks[0];
            std::memcpy(start, chunks, LongString);
            if (length > LongString) CopyWide(start + LongString, src + LongString, length - LongString);
            if (code == nextFree) start[length - 1] = first;
        } else if (length <= ShortString) {
            bytes =
                code < nextFree ? t.Bytes[code] : Extended(prevBytes, prevLength, static_cast<std::uint8_t>(prevBytes));
            first = static_cast<std::uint8_t>(bytes);
            if (start + ShortString <= rowEnd) {
                std::memcpy(start, &bytes, 8);
            } else if (start + length <= rowEnd && rows.W >= ShortString) {
                StoreAtRowEnd(start, rowEnd, bytes);
            } else {
                pending = code;
                break;
            }
        } else {
            const std::uint8_t* src = t.Source[code];
            const unsigned wide = (length + 15) & ~15u;
            // Wide reads and writes stay inside the row, the byte values or the rows.
            if (start + wide > rowEnd ||
                (!OneRow && code > pixelMask && reinterpret_cast<std::uintptr_t>(src) + wide > endAddress)) {
                pending = code;
                break;
            }
            first = *src;
            if (length <= 16)
                Copy16(start, src);
            else
                CopyWide(start, src, length);
            // The code not yet in the table ends with its own first pixel, which
            // the copy read before it was written.
            if (code == nextFree) start[length - 1] = first;
        }
        // The entry the previous output started gets this output's first pixel.
        t.Prefix[nextFree] = static_cast<std::uint16_t>(prevCode);
        t.Suffix[nextFree] = first;
        if constexpr (Sizes == TStringSizes::Short) t.Bytes[nextFree] = Extended(prevBytes, prevLength, first);
        if (++nextFree > codeMask && codeSize < 12) {
            ++codeSize;
            codeMask = codeMask << 1 | 1;
        }
        out = start + length;
        prevLength = length;
        prevBytes = bytes;
        prevCode = code;
        if (out != rowEnd) {
            startEntry(start, length, 0);
        } else {
            startEntry(start, length, pastRowEnd);
            rows.Next();
            if (rows.Done()) break;
            out = rows.Row;
            rowEnd = out + rows.W;
            chunkRoom = reinterpret_cast<std::uintptr_t>(rowEnd) - chunk;
        }
        // A full table adds no entries: the general loop goes on.
        if (nextFree > codeMask) break;
        if (!readCode()) break;
    }
    // The previous output as the entry at the next free code holds it.
    const std::uint16_t prevInfo = t.Info[nextFree];
    state.Acc = acc;
    state.Bits = bits;
    state.CodeSize = codeSize;
    state.CodeMask = codeMask;
    state.TableFull = nextFree > codeMask;
    reader.TakenUpTo(next);
    state.PrevCode = prevCode;
    state.PrevStart = t.Source[nextFree];
    // The first pixel of the previous output, where that output starts.
    if (nextFree != state.NextFree) state.FirstPixel = *state.PrevStart;
    state.NextFree = nextFree;
    state.PrevLength = prevLength;
    state.PrevFlags = static_cast<std::uint16_t>(prevInfo & ~LengthMask);
    state.PrevBytes = prevBytes;
    state.Row = rows.Done() ? rows.Row : rowEnd - rows.W;
    state.X = rows.Done() ? 0 : static_cast<unsigned>(out - state.Row);
    // With the state kept, the handler may cancel.
    reader.ReportIfDue();
    return pending;
}

// 8-bit rows of a well-formed table layout (every single-pixel code below the
// clear code), copying strings from earlier output. Returns the code it
// stopped at.
unsigned DecodeBytes(const TDecodeJob& job, TDecodeState& state) {
    TLzwTables& t = *job.Tables;
    TCodeReader& reader = *job.Reader;
    TRowOrder& rows = *job.Rows;
    const unsigned pixelMask = job.PixelMask;
    const unsigned clearCode = 1u << job.MinCodeSize;
    const unsigned endCode = clearCode + 1;
    for (unsigned c = 0; c < clearCode + 2; ++c) {
        t.Source[c] = ByteValues.Values + (c & 255);
        t.Info[c] = c <= pixelMask ? 1 : NotCopyable | Unstable;
        t.Bytes[c] = c & 255;
    }
    // Codes past the table are not copyable, which spares the copying loop a
    // comparison with the next free code; so after every clear code too. Both
    // bytes of the mark are alike, so that it is written a byte at a time as
    // fast as memory allows.
    constexpr std::uint8_t forgotten = NotCopyable >> 8;
    static_assert((forgotten << 8 | forgotten) & NotCopyable);
    const auto forgetEntries = [&] {
        std::memset(t.Info + clearCode + 2, forgotten, sizeof t.Info - (clearCode + 2) * sizeof t.Info[0]);
    };
    forgetEntries();
    const unsigned width = rows.W;
    const std::uintptr_t endAddress = rows.EndAddress;
    const std::uint16_t pastRowEnd = PastRowEnd(rows);
    TDecodeState s = state;
    const auto copyRun = [&](unsigned code) {
        const bool oneRow = rows.H == 1;
        if (job.Sizes == TStringSizes::Long)
            return oneRow ? CopyRun<TStringSizes::Long, true>(job, s, code)
                          : CopyRun<TStringSizes::Long, false>(job, s, code);
        return oneRow ? CopyRun<TStringSizes::Short, true>(job, s, code)
                      : CopyRun<TStringSizes::Short, false>(job, s, code);
    };
    unsigned code = EndOfData;
    try {
        while (!rows.Done()) {
            code = NextCode(reader, s);
            if (!s.StartOfTable && !s.TableFull && code != EndOfData) {
                code = copyRun(code);
                if (code == NoPendingCode) continue;
            }
            // A code past the table (damaged data) makes the strings depend on
            // prefixes and suffixes of earlier tables, which this decoder does
            // not keep for every code.
            if (code != EndOfData &&
                (code > s.NextFree || (s.StartOfTable && code > pixelMask && code != clearCode && code != endCode))) {
                state = s;
                return WalkInstead;
            }
            std::uint8_t* const start = s.Row + s.X;
            const unsigned startX = s.X;
            unsigned length;
            std::uint16_t flags; // of this code's output, for the next entry
            const std::uint16_t info = code < s.NextFree ? t.Info[code] : NotCopyable;
            if (!(info & NotCopyable)) {
                // A single pixel or a string of earlier output.
                const std::uint8_t* src = t.Source[code];
                length = info & LengthMask;
                s.FirstPixel = *src;
                const unsigned wide = (length + 15) & ~15u;
                // Wide reads stay inside the byte values or the rows.
                const bool readable = code <= pixelMask || reinterpret_cast<std::uintptr_t>(src) + wide <= endAddress;
                if (!(info & Crosses) && readable && startX + wide <= width) {
                    CopyWide(start, src, length);
                    Advance(s, rows, width, length);
                } else if (info & Crosses) {
                    CopyAcross(s, rows, src, length);
                } else {
                    StoreAcross(s, rows, src, length);
                }
                flags = 0;
                if (s.StartOfTable) {
                    TakeFirstCode(s, code, s.FirstPixel);
                    RememberOutput(s, code, start, 1, startX + 1 < width ? 0 : pastRowEnd, s.FirstPixel);
                    continue;
                }
            } else if (code == clearCode) {
                StartTable(s, job.MinCodeSize);
                forgetEntries();
                continue;
            } else if (code == endCode || code == EndOfData) {
                break;
            } else if (code == s.NextFree && !(s.PrevFlags & NotCopyable)) {
                // The previous string followed by its own first pixel; the
                // previous string ends right where this one starts.
                length = s.PrevLength + 1;
                if (!(s.PrevFlags & Crosses) && startX + ((length + 15) & ~15u) <= width) {
                    CopyWide(start, s.PrevStart, s.PrevLength);
                    start[s.PrevLength] = s.FirstPixel;
                    Advance(s, rows, width, length);
                } else {
                    CopyAcross(s, rows, s.PrevStart, s.PrevLength);
                    const std::uint8_t pixel = s.FirstPixel;
                    StoreAcross(s, rows, &pixel, 1);
                }
                flags = 0;
            } else {
                // Anything else walks the table.
                std::uint8_t walked = s.FirstPixel;
                length = WalkString<true>(t, code, s.NextFree, s.PrevCode, walked, pixelMask, job.AcceptDamaged);
                if (length == 0) {
                    s.Damaged = true;
                    break;
                }
                s.FirstPixel = walked;
                std::reverse(t.Stack, t.Stack + length);
                StoreAcross(s, rows, t.Stack, length);
                const bool stable =
                    code < s.NextFree ? !(info & Unstable) : code == s.NextFree && !(s.PrevFlags & Unstable);
                flags = stable ? 0 : Unstable;
            }
            if (!s.TableFull) AddCopyableEntry(t, s);
            // The entry that extends this output can be copied when the output is
            // stable; it runs on into the next row when the pixel after it does.
            const auto outputFlags = static_cast<std::uint16_t>(flags | (flags & Unstable ? NotCopyable : 0) |
                                                                (startX + length < width ? 0 : pastRowEnd));
            // A copyable output lies whole in its row.
            std::uint64_t bytes = 0;
            if (!(outputFlags & (NotCopyable | Crosses)) && length <= ShortString)
                for (unsigned i = length; i-- > 0;) bytes = bytes << 8 | start[i];
            RememberOutput(s, code, start, length, outputFlags, bytes);
        }
        // The loop ends on the row after the last: one more code is read, as the
        // walking decoder does.
        if (rows.Done()) code = NextCode(reader, s);
    } catch (...) {
        state = s;
        throw;
    }
    state = s;
    return code;
}

// Expands the codes into the rows with the loop that suits them; returns
// whether damaged data were accepted.
bool Expand(const TDecodeJob& job, bool clamped, int bits, TLzwLoop loop) {
    TLzwTables& t = *job.Tables;
    TRowOrder& rows = *job.Rows;
    rows.ClearPadding(bits);
    TDecodeState state;
    const auto begin = [&] {
        std::memset(t.Prefix, 0, sizeof t.Prefix);
        std::memset(t.Suffix, 0, sizeof t.Suffix);
        state = {};
        StartTable(state, job.MinCodeSize);
        state.StartOfTable = !clamped;
        state.Damaged = clamped;
        state.Row = rows.Row;
    };
    begin();
    try {
        unsigned code = WalkInstead;
        if (bits == 8 && !clamped && loop == TLzwLoop::Fastest) {
            code = DecodeBytes(job, state);
            if (code == WalkInstead) {
                job.Reader->Restart();
                rows.Restart();
                begin();
            }
        }
        if (code == WalkInstead)
            code = bits == 8   ? DecodeWalking<8>(job, state)
                   : bits == 4 ? DecodeWalking<4>(job, state)
                               : DecodeWalking<1>(job, state);
        // Data that run out before the last row: a damaged frame, or a
        // failure when damaged data are refused.
        if (code == EndOfData && !rows.Done()) {
            if (!job.AcceptDamaged) throw EReadError(SReadError);
            state.Damaged = true;
        }
    } catch (...) {
        rows.ClearRest(state.X, bits);
        throw;
    }
    // Also clears what wide copies wrote ahead of the last stored pixel.
    rows.ClearRest(state.X, bits);
    return state.Damaged;
}

// Packs the pixels of a frame, one byte each in the order the rows come
// (plain or interlaced), into its bottom-up rows of 1 or 4 bits.
void PackRows(const std::uint8_t* bytes, std::uint8_t* packed, int width, int height, int bits, bool interlaced) {
    const auto packedStride = static_cast<std::size_t>(DibStride(width, bits));
    const auto w = static_cast<unsigned>(width);
    int pass = 0;
    for (int i = 0, y = 0; i < height; ++i) {
        const std::uint8_t* from = bytes + static_cast<std::size_t>(i) * w;
        std::uint8_t* to = packed + static_cast<std::size_t>(height - 1 - y) * packedStride;
        if (bits == 1)
            PackRowOf1Bit(from, to, w, packedStride);
        else
            PackRowOf4Bit(from, to, w, packedStride);
        y = interlaced ? NextInterlacedRow(y, height, pass) : y + 1;
    }
}

// Expands the codes into pixels of the given depth; returns whether damaged
// data were accepted.
bool DecodeRows(TLzwTables& tables, std::vector<std::uint8_t>& byteRows, TCodeReader& reader, unsigned minCodeSize,
                bool clamped, int width, int height, int bits, bool interlaced, std::uint8_t* pixels,
                bool acceptDamaged, TLzwLoop loop) {
    // Every code below the clear code is a pixel value, whatever the size of
    // the colour table: encoders write smaller code sizes when a frame uses
    // only low indices.
    const unsigned pixelMask = (1u << minCodeSize) - 1;
    // The long row of 1- and 4-bit frames below needs its padded size in an int.
    const std::int64_t pixelCount = std::int64_t(width) * height;
    // Data of more than about 2.4 bits per pixel (noise, photos of many
    // colours) hold mostly strings of a few pixels, the rest longer ones.
    const TStringSizes sizes =
        std::int64_t(reader.Size()) * 10 < pixelCount * 3 ? TStringSizes::Long : TStringSizes::Short;
    if (bits == 8 || clamped || loop == TLzwLoop::Walking || pixelCount > INT_MAX - 4) {
        TRowOrder rows(pixels, width, height, bits, interlaced);
        return Expand({&tables, &reader, &rows, minCodeSize, pixelMask, acceptDamaged, sizes}, clamped, bits, loop);
    }
    // 1- and 4-bit rows: the pixels as bytes in the order they come, one
    // long row in which no string has to be split at a row's end, then
    // packed into their rows. Pixels stored before a failure are packed too.
    const auto run = static_cast<int>(pixelCount);
    const auto size = static_cast<std::size_t>(DibStride(run, 8));
    if (byteRows.size() < size) byteRows.resize(size);
    TRowOrder rows(byteRows.data(), run, run > 0 ? 1 : 0, 8, false);
    bool damaged = false;
    try {
        damaged = Expand({&tables, &reader, &rows, minCodeSize, pixelMask, acceptDamaged, sizes}, false, 8, loop);
    } catch (...) {
        PackRows(byteRows.data(), pixels, width, height, bits, interlaced);
        throw;
    }
    PackRows(byteRows.data(), pixels, width, height, bits, interlaced);
    return damaged;
}

} // namespace

TLzwDecoder::TLzwDecoder() : FTables(std::make_unique<TLzwTables>()) {}

TLzwDecoder::~TLzwDecoder() = default;

bool TLzwDecoder::Decode(TLzwData encoded, std::size_t& used, int width, int height, int bits, bool interlaced,
                         const TLzwProgress& progress, std::uint8_t* pixels, bool acceptDamaged, TLzwLoop loop) {
    if (progress) progress(TProgressStage::psStarting, 0, {});
    bool damaged = false;
    try {
        if (bits != 1 && bits != 4 && bits != 8) throw EInvalidGraphicOperation(SGIFWrongColorCount);
        if (encoded.Size == 0) throw EReadError(SReadError);
        unsigned minCodeSize = encoded.Bytes[0];
        const bool clamped = minCodeSize < 2 || minCodeSize > 9;
        if (clamped) {
            if (!acceptDamaged) throw EInvalidGraphicOperation(SGIFCodeSizeError);
            minCodeSize = std::clamp(minCodeSize, 2u, 9u);
        }
        TProgressRelay relay(progress, encoded.Size);
        TCodeReader reader(encoded.Bytes + 1, encoded.Size - 1, relay);
        damaged = DecodeRows(*FTables, FBytes, reader, minCodeSize, clamped, width, height, bits, interlaced, pixels,
                             acceptDamaged, loop);
        used = 1 + reader.Position();
    } catch (const Exception& e) {
        if (progress) progress(TProgressStage::psEnding, 0, e.Message());
        throw;
    }
    if (progress) progress(TProgressStage::psEnding, 100, {});
    return damaged;
}

bool TLzwDecoder::Decode(TMemoryStream& encoded, int width, int height, int bits, bool interlaced,
                         const TLzwProgress& progress, std::uint8_t* pixels, bool acceptDamaged, TLzwLoop loop) {
    const std::size_t size = encoded.DataSize();
    const std::size_t start = std::min(encoded.DataPosition(), size);
    std::size_t used = 0;
    const bool damaged = Decode({encoded.Memory() + start, size - start}, used, width, height, bits, interlaced,
                                progress, pixels, acceptDamaged, loop);
    encoded.SetPosition(static_cast<std::int64_t>(start + used));
    return damaged;
}

bool DecodeLZW(TMemoryStream& encoded, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
               std::uint8_t* pixels, bool acceptDamaged, TLzwLoop loop) {
    TLzwCoderLease<TLzwDecoder> decoder;
    return decoder->Decode(encoded, width, height, bits, interlaced, progress, pixels, acceptDamaged, loop);
}

bool DecodeLZW(TLzwData encoded, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
               std::uint8_t* pixels, bool acceptDamaged) {
    TLzwCoderLease<TLzwDecoder> decoder;
    std::size_t used = 0;
    return decoder->Decode(encoded, used, width, height, bits, interlaced, progress, pixels, acceptDamaged);
}

} // namespace vv
