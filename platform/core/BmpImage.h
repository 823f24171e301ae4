#pragma once
// BMP file images: the file header and info header in one place each, and
// whole images written from rows exactly as a device-independent bitmap
// keeps them.
#include "Graphics.h"
#include "Streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vv {

// The values of a BMP file image that vary from picture to picture.
struct TBmpImageHeader {
    int Width = 0;
    int Height = 0; // positive: rows bottom-up
    int Bits = 0;   // 1, 4, 8, 24 or 32
    int XPelsPerMeter = 0;
    int YPelsPerMeter = 0;
    std::uint32_t ColorsImportant = 0;
};

constexpr std::uint32_t BmpFileHeaderSize = 14;

// The 14-byte file header in front of a packed DIB (info header, colour
// table, rows). A rowsOffset of 0 lets readers find the rows right after the
// colour table.
void WriteBmpFileHeader(TStream& stream, std::uint32_t fileSize, std::uint32_t rowsOffset);

// The fields of an info header that readers use: the 40-byte header and its
// longer versions, or the 12-byte OS/2 core header (Compression and
// ColorsUsed 0, XPelsPerMeter and YPelsPerMeter 0).
struct TBmpInfoHeader {
    std::uint32_t HeaderSize = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0; // negative: rows top-down
    int Bits = 0;
    std::uint32_t Compression = 0;
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::uint32_t ColorsUsed = 0;
};

// Reads an info header of headerSize bytes (12, or 40 and more) at info.
TBmpInfoHeader ReadBmpInfoHeader(const std::uint8_t* info, std::uint32_t headerSize);

// Writes file header, 40-byte info header, for up to 8 bits a colour table
// of 2^Bits entries (entries beyond tableEntries are zero), and
// DibStride(Width, Bits) * Height bytes of rows (bottom row first).
void WriteBmpImage(TStream& stream, const TBmpImageHeader& header, const TRGBQuad* table, std::size_t tableEntries,
                   const std::uint8_t* rows);

// The same image in a new memory stream, positioned at 0.
std::unique_ptr<TMemoryStream> NewBmpImageStream(const TBmpImageHeader& header, const TRGBQuad* table,
                                                 std::size_t tableEntries, const std::uint8_t* rows);

} // namespace vv
