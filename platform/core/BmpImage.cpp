/*
 * Writes BMP file images from bottom-up DIB rows and parses info headers for the reader.
 * WriteBmpImage lays out, in order, the 14-byte file header, a 40-byte uncompressed info header, a
 * colour table of 2^Bits entries for depths up to 8, and the rows as given. NewBmpImageStream puts
 * the same bytes into a memory stream sized in advance.
 */
#include "BmpImage.h"

#include "Bitmap.h"
#include "ByteOrder.h"

#include <algorithm>
#include <vector>

namespace vv {

namespace {

constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t CoreHeaderSize = 12;

} // namespace

void WriteBmpFileHeader(TStream& stream, std::uint32_t fileSize, std::uint32_t rowsOffset) {
    // Bytes not set stay zero, so the reserved fields are 0.
    std::uint8_t header[BmpFileHeaderSize] = {'B', 'M'};
    WriteLE32(header + 2, fileSize);
    WriteLE32(header + 10, rowsOffset);
    stream.WriteBuffer(header, sizeof header);
}

TBmpInfoHeader ReadBmpInfoHeader(const std::uint8_t* info, std::uint32_t headerSize) {
    TBmpInfoHeader header;
    header.HeaderSize = headerSize;
    if (headerSize == CoreHeaderSize) {
        // The core header stores 16-bit unsigned sizes, so its height is never negative; the bit
        // count follows the planes field in both layouts.
        header.Width = ReadLE16(info + 4);
        header.Height = ReadLE16(info + 6);
        header.Bits = ReadLE16(info + 10);
        return header;
    }
    header.Width = static_cast<std::int32_t>(ReadLE32(info + 4));
    header.Height = static_cast<std::int32_t>(ReadLE32(info + 8));
    header.Bits = ReadLE16(info + 14);
    header.Compression = ReadLE32(info + 16);
    header.XPelsPerMeter = static_cast<std::int32_t>(ReadLE32(info + 24));
    header.YPelsPerMeter = static_cast<std::int32_t>(ReadLE32(info + 28));
    header.ColorsUsed = ReadLE32(info + 32);
    return header;
}

void WriteBmpImage(TStream& stream, const TBmpImageHeader& header, const TRGBQuad* table, std::size_t tableEntries,
                   const std::uint8_t* rows) {
    // Example: 8 bits give a 1024-byte table and rowsOffset 14 + 40 + 1024 = 1078; width 10 at 24
    // bits gives stride 32, so 5 rows take 160 bytes.
    const std::uint32_t tableSize = header.Bits <= 8 ? 4u << header.Bits : 0;
    const std::uint32_t rowsOffset = BmpFileHeaderSize + InfoHeaderSize + tableSize;
    const auto imageSize = static_cast<std::uint32_t>(DibStride(header.Width, header.Bits) * header.Height);
    WriteBmpFileHeader(stream, rowsOffset + imageSize, rowsOffset);

    // Zero-filled, so compression stays 0 (uncompressed), colours used 0 (full table), and entries
    // past tableEntries are zero.
    std::vector<std::uint8_t> head(InfoHeaderSize + tableSize, 0);
    std::uint8_t* p = head.data();
    WriteLE32(p, InfoHeaderSize);
    WriteLE32(p + 4, static_cast<std::uint32_t>(header.Width));
    WriteLE32(p + 8, static_cast<std::uint32_t>(header.Height));
    WriteLE16(p + 12, 1);
    WriteLE16(p + 14, static_cast<std::uint32_t>(header.Bits));
    WriteLE32(p + 20, imageSize);
    WriteLE32(p + 24, static_cast<std::uint32_t>(header.XPelsPerMeter));
    WriteLE32(p + 28, static_cast<std::uint32_t>(header.YPelsPerMeter));
    WriteLE32(p + 36, header.ColorsImportant);
    const std::size_t entries = std::min<std::size_t>(tableEntries, tableSize / 4);
    for (std::size_t i = 0; i < entries; ++i) {
        std::uint8_t* q = p + InfoHeaderSize + 4 * i;
        q[0] = table[i].Blue;
        q[1] = table[i].Green;
        q[2] = table[i].Red;
        q[3] = table[i].Reserved;
    }

    stream.WriteBuffer(head.data(), head.size());
    // rows must hold imageSize bytes.
    stream.WriteBuffer(rows, imageSize);
}

std::unique_ptr<TMemoryStream> NewBmpImageStream(const TBmpImageHeader& header, const TRGBQuad* table,
                                                 std::size_t tableEntries, const std::uint8_t* rows) {
    auto stream = std::make_unique<TMemoryStream>();
    const std::int64_t tableSize = header.Bits <= 8 ? 4 << header.Bits : 0;
    // Reserving the exact size lets the image be written without the stream growing; the position
    // is reset so readers start at the file header.
    stream->Reserve(static_cast<std::size_t>(BmpFileHeaderSize + InfoHeaderSize + tableSize +
                                             DibStride(header.Width, header.Bits) * header.Height));
    WriteBmpImage(*stream, header, table, tableEntries, rows);
    stream->SetPosition(0);
    return stream;
}

} // namespace vv
