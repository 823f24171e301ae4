#include "BmpImage.h"

#include "Bitmap.h"

#include <algorithm>
#include <vector>

namespace vv {

namespace {

constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

} // namespace

void WriteBmpImage(TStream& stream, const TBmpImageHeader& header, const TRGBQuad* table, std::size_t tableEntries,
                   const std::uint8_t* rows) {
    const std::uint32_t tableSize = header.Bits <= 8 ? 4u << header.Bits : 0;
    const std::uint32_t rowsOffset = FileHeaderSize + InfoHeaderSize + tableSize;
    const auto imageSize = static_cast<std::uint32_t>(DibStride(header.Width, header.Bits) * header.Height);

    std::vector<std::uint8_t> head(rowsOffset, 0);
    std::uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, rowsOffset + imageSize);
    Put32(p + 10, rowsOffset);
    Put32(p + 14, InfoHeaderSize);
    Put32(p + 18, static_cast<std::uint32_t>(header.Width));
    Put32(p + 22, static_cast<std::uint32_t>(header.Height));
    Put16(p + 26, 1);
    Put16(p + 28, static_cast<std::uint32_t>(header.Bits));
    Put32(p + 34, imageSize);
    Put32(p + 38, static_cast<std::uint32_t>(header.XPelsPerMeter));
    Put32(p + 42, static_cast<std::uint32_t>(header.YPelsPerMeter));
    Put32(p + 50, header.ColorsImportant);
    const std::size_t entries = std::min<std::size_t>(tableEntries, tableSize / 4);
    for (std::size_t i = 0; i < entries; ++i) {
        std::uint8_t* q = p + FileHeaderSize + InfoHeaderSize + 4 * i;
        q[0] = table[i].Blue;
        q[1] = table[i].Green;
        q[2] = table[i].Red;
        q[3] = table[i].Reserved;
    }

    stream.WriteBuffer(head.data(), head.size());
    stream.WriteBuffer(rows, imageSize);
}

std::unique_ptr<TMemoryStream> NewBmpImageStream(const TBmpImageHeader& header, const TRGBQuad* table,
                                                 std::size_t tableEntries, const std::uint8_t* rows) {
    auto stream = std::make_unique<TMemoryStream>();
    const std::int64_t tableSize = header.Bits <= 8 ? 4 << header.Bits : 0;
    stream->Reserve(static_cast<std::size_t>(54 + tableSize + DibStride(header.Width, header.Bits) * header.Height));
    WriteBmpImage(*stream, header, table, tableEntries, rows);
    stream->SetPosition(0);
    return stream;
}

} // namespace vv
