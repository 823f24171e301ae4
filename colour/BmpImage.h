#pragma once
// Writes the BMP file images that the colour reduction hands over.
#include "platform/core/Graphics.h"
#include "platform/core/Streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vv::colour_detail {

// The values of a BMP file image that vary from picture to picture.
struct TBmpImageHeader {
    int Width = 0;
    int Height = 0;  // positive: rows bottom-up
    int Bits = 0;    // 1, 4, 8, 24 or 32
    int XPelsPerMeter = 0;
    int YPelsPerMeter = 0;
    std::uint32_t ColorsImportant = 0;
};

// A new stream, positioned at 0, holding file header, 40-byte info header,
// for up to 8 bits a colour table of 2^Bits entries (entries beyond
// tableEntries are zero), and DibStride(Width, Bits) * Height bytes of rows.
std::unique_ptr<TMemoryStream> NewBmpImageStream(const TBmpImageHeader& header, const TRGBQuad* table,
                                                 std::size_t tableEntries, const std::uint8_t* rows);

} // namespace vv::colour_detail
