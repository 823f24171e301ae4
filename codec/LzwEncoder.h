#pragma once
// The LZW encoder: compresses the rows of a 1, 4 or 8-bit device-independent
// bitmap into GIF table-based image data (minimum code size byte, data
// sub-blocks of at most 255 bytes, terminator).
//
// Code size growth follows the "early change" of GIF: a code is one bit wider
// as soon as the code just assigned equals 2^code size, and the table is
// cleared when the code 4094 has been assigned, after writing the pixel that
// caused it as its own code. The dictionary maps (prefix code, pixel) to a
// code. Large pictures take tables made for speed: for 1-bit pixels a table
// of 4-pixel hops, for pixels of at most 5 bits a table indexed by both
// directly, else a sparse open-addressing hash table placed by a hash of the
// string's pixels (so lookups need not wait for each other); long strings also jump
// 8 pixels at a time along continuations seen before. Small pictures take a
// compact hash table sized by the codes they can reach. An encoder object
// keeps its tables between frames, so encoding allocates nothing per pixel
// and little per frame.
#include "codec/LzwCommon.h"
#include "codec/LzwEncoderDictionaries.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vv {

class TStream;

class TLzwEncoder {
public:
    // Appends the compressed data of a W x H picture of the given bits per
    // pixel (1, 4 or 8) to output. pixels points at the bottom row of a DIB
    // with the stride ((W * bits + 31) div 32) * 4. Interlaced pictures are
    // taken in the GIF interlace row order. Progress: stage 0 before the
    // first row, stage 1 after every row, stage 2 on every exit.
    // minimumCodeSize (2 to 8, for 8-bit pictures whose values all lie
    // below 2^minimumCodeSize) writes shorter codes; 0 takes it from bits.
    void Encode(TStream& output, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
                const std::uint8_t* pixels, int minimumCodeSize = 0);

private:
    template <class TDictionary>
    void EncodeRows(TDictionary dictionary, int width, int height, int bits, bool interlaced,
                    const TLzwProgress& progress, const std::uint8_t* pixels, int initialCodeSize);
    // Appends row y's pixels, one byte each, at out; 1 and 4-bit rows write
    // up to 7 bytes past the width.
    static void UnpackRow(const std::uint8_t* pixels, int width, int height, int bits, int y, std::uint8_t* out);
    // Writes the complete sub-blocks among the first count code bytes and
    // moves the rest to the front; returns how many bytes stay.
    std::size_t WriteSubBlocks(std::size_t count);
    // Writes the last, partial sub-block and the terminator.
    void WriteTail(std::size_t count);

    // The hash table: slot = ((prefix << 8 | pixel) << 12) | code, all ones
    // when unused; as many slots as the largest picture so far needed.
    std::vector<std::uint32_t> FTable;
    // Per code, the child string found or added last by the loop for long
    // strings: (pixel << 16) | code. Emptied with the hash table.
    std::vector<std::uint32_t> FRecentChild;
    // Per code, the hash of its string (the hash table's slots follow it).
    std::vector<std::uint32_t> FCodeHashes;
    // The direct table: slot prefix << minimum code size | pixel holds the
    // generation and the code (4096 << the most pixel bits so far); only
    // entries of the current generation count, so that a clear costs nothing
    // but a new generation.
    std::vector<std::uint32_t> FChildren;
    std::uint32_t FGeneration = 0;
    // The tables of 1-bit pictures: 4-pixel hops, children, parents and last pixels.
    std::vector<std::uint16_t> FHops;
    std::vector<std::uint32_t> FBitChildren;
    std::vector<std::uint16_t> FParents;
    std::vector<std::uint8_t> FLastPixels;
    // Known 8-pixel continuations of long strings, valid under FJumpStamp.
    std::vector<lzw::TJump> FJumps;
    std::uint32_t FJumpStamp = 0;
    std::vector<std::uint8_t> FPixels; // a batch of rows, one byte per pixel, in coding order
    std::vector<std::uint8_t> FRaw;    // code bytes not yet written
    std::vector<std::uint8_t> FFramed; // sub-blocks on their way to the output
    TStream* FOutput = nullptr;
    // Code bytes go to the output as sub-blocks whenever this much has piled up.
    std::size_t FFlushSize = 0;
};

// Compresses with an encoder kept per thread (its tables are reused).
void EncodeLZW(TStream& output, int width, int height, int bits, bool interlaced, const TLzwProgress& progress,
               const std::uint8_t* pixels, int minimumCodeSize = 0);

} // namespace vv
