#pragma once
// Writes BMP file images: file header, 40-byte info header, colour table and
// rows exactly as a device-independent bitmap keeps them.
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

// Writes file header, 40-byte info header, for up to 8 bits a colour table
// of 2^Bits entries (entries beyond tableEntries are zero), and
// DibStride(Width, Bits) * Height bytes of rows (bottom row first).
void WriteBmpImage(TStream& stream, const TBmpImageHeader& header, const TRGBQuad* table, std::size_t tableEntries,
                   const std::uint8_t* rows);

// The same image in a new memory stream, positioned at 0.
std::unique_ptr<TMemoryStream> NewBmpImageStream(const TBmpImageHeader& header, const TRGBQuad* table,
                                                 std::size_t tableEntries, const std::uint8_t* rows);

} // namespace vv
