#pragma once
// The LZW decoder: expands a frame's LZW-compressed data into
// device-independent bitmap rows.
#include "codec/LzwCommon.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vv {

// The loop that expands the codes: the fastest one that is exact for the
// data, or always the table walk (the reference the faster loop is checked
// against).
enum class TLzwLoop { Fastest, Walking };

// The string table and its companions, reused from frame to frame.
struct TLzwTables;

// Compressed data read in place: the code size byte and the data sub-blocks.
struct TLzwData {
    const std::uint8_t* Bytes;
    std::size_t Size;
};

class TLzwDecoder {
public:
    TLzwDecoder();
    ~TLzwDecoder();

    // Fills pixels, a buffer of height rows of ((width * bits + 31) div 32) * 4
    // bytes stored bottom-up, with the frame's pixel values of 1, 4 or 8 bits,
    // following the interlaced row order when asked. Every byte of the buffer
    // is written, also when decoding stops or fails early: pixels not stored
    // and the row padding become zero, so the buffer need not be cleared
    // beforehand. encoded holds the code size byte and the data sub-blocks,
    // from its position on, and is left after the data read; codes below the
    // clear code are pixel values (kept to the low bits a 1- or 4-bit row
    // holds). Returns whether damaged data were accepted; refused damage
    // fails. Progress: stage 0 first, stage 1 as the data are read, stage 2
    // on every exit; the handler may cancel with EAbort.
    bool Decode(TMemoryStream& encoded, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
                std::uint8_t* pixels, bool acceptDamaged, TLzwLoop loop = TLzwLoop::Fastest);
    // The same on data read in place, which are only read (several threads
    // may decode the same data); used receives the bytes read.
    bool Decode(TLzwData encoded, std::size_t& used, int width, int height, int bits, bool interlaced,
                const TLzwProgress& progress, std::uint8_t* pixels, bool acceptDamaged,
                TLzwLoop loop = TLzwLoop::Fastest);

private:
    std::unique_ptr<TLzwTables> FTables;
    // The pixels of a 1- or 4-bit frame as bytes in stream order, before
    // they are packed into rows.
    std::vector<std::uint8_t> FBytes;
};

// Decodes with a decoder kept per thread (its tables are reused).
bool DecodeLZW(TMemoryStream& encoded, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
               std::uint8_t* pixels, bool acceptDamaged, TLzwLoop loop = TLzwLoop::Fastest);
bool DecodeLZW(TLzwData encoded, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
               std::uint8_t* pixels, bool acceptDamaged);

} // namespace vv
