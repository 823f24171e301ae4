/*
 * Decodes an icon or cursor file into a picture and a transparency mask. The directory is checked,
 * each image is measured from its own header, and the one with the largest area (more bits on a
 * tie) is decoded, either as PNG or as a headerless BMP whose colour rows are wrapped in a BMP
 * file image and loaded as one. For BMP images the mask comes from the alpha channel when 32-bit
 * pixels carry any alpha, else from the stored 1-bit mask.
 */
#include "IconImage.h"

#include "PngImage.h"
#include "platform/core/BmpImage.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <cstring>

namespace vv {

namespace {

// PNG stores its header fields big-endian, unlike the little-endian icon and BMP fields.
std::uint32_t Be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidIcon); }

const std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One image of the file, measured from its own header rather than from the
// directory, which programs often fill in carelessly.
struct IconEntry {
    const std::uint8_t* Data;
    std::size_t Size;
    bool Png;
    std::int64_t Width, Height;
    int Bits;
};

IconEntry MeasureEntry(const std::uint8_t* data, std::size_t size) {
    IconEntry entry{data, size, false, 0, 0, 0};
    if (size >= 24 && std::memcmp(data, PngSignature, 8) == 0) {
        entry.Png = true;
        // After the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type, the IHDR
        // chunk begins with width and height.
        entry.Width = Be32(data + 16);
        entry.Height = Be32(data + 20);
        entry.Bits = 32;
    } else {
        // The first 32-bit word is the info header's size, which must be at least 40 and lie
        // within the entry.
        if (size < 40 || ReadLE32(data) < 40 || ReadLE32(data) > size) Invalid();
        const TBmpInfoHeader header = ReadBmpInfoHeader(data, ReadLE32(data));
        entry.Width = header.Width;
        entry.Height = header.Height / 2; // the colour rows and the mask rows
        entry.Bits = header.Bits;
        if (entry.Bits > 32) Invalid();
    }
    // Both sides must be within 1..65535, which keeps their product well inside 64 bits for the
    // area comparison.
    if (entry.Width <= 0 || entry.Height <= 0 || entry.Width > 0xFFFF || entry.Height > 0xFFFF) Invalid();
    return entry;
}

// Decodes an icon image stored as a headerless BMP: colour rows, then the
// 1-bit AND mask (bottom-up; a set bit is transparent).
void DecodeDibEntry(const IconEntry& entry, TBitmap& image, std::vector<std::uint8_t>& mask) {
    const TBmpInfoHeader header = ReadBmpInfoHeader(entry.Data, ReadLE32(entry.Data));
    const std::uint32_t headerSize = header.HeaderSize, colorsUsed = header.ColorsUsed;
    const std::uint32_t tableEntries =
        entry.Bits <= 8 ? (colorsUsed && colorsUsed < (1u << entry.Bits) ? colorsUsed : 1u << entry.Bits) : 0;
    const std::int64_t colorOffset = std::int64_t(headerSize) + 4 * tableEntries;
    const std::int64_t colorSize = DibStride(entry.Width, entry.Bits) * entry.Height;
    const std::int64_t maskOffset = colorOffset + colorSize;
    const std::int64_t maskStride = DibStride(entry.Width, 1);
    // The colour rows must lie wholly within the entry; the mask may be checked later.
    if (maskOffset > std::int64_t(entry.Size)) Invalid();

    // A BMP file image of the colour rows alone: a file header in front, the
    // height halved.
    TMemoryStream bmp;
    WriteBmpFileHeader(bmp, static_cast<std::uint32_t>(BmpFileHeaderSize + maskOffset),
                       static_cast<std::uint32_t>(BmpFileHeaderSize + colorOffset));
    bmp.WriteBuffer(entry.Data, static_cast<std::size_t>(maskOffset));
    // Offset 8 of the info header is its height, overwritten with the halved height so only the
    // colour rows load.
    WriteLE32(bmp.Memory() + BmpFileHeaderSize + 8, static_cast<std::uint32_t>(entry.Height));
    bmp.SetPosition(0);
    image.LoadFromStream(bmp);

    const int width = image.Width(), rows = image.Height();
    mask.assign(std::size_t(width) * std::size_t(rows), 0);
    bool alpha = false;
    // A 32-bit image whose alpha bytes are all zero has no usable alpha, so the stored mask is
    // used instead.
    if (entry.Bits == 32) {
        for (int y = 0; y < rows && !alpha; ++y)
            for (int x = 0; x < width && !alpha; ++x) alpha = image.ScanLine(y)[x * 4 + 3] != 0;
    }
    if (alpha) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) mask[std::size_t(y) * width + x] = image.ScanLine(y)[x * 4 + 3] < 128;
    } else if (maskOffset + maskStride * rows <= std::int64_t(entry.Size)) {
        for (int y = 0; y < rows; ++y) {
            // Mask rows are stored bottom-up, so picture row y reads stored row rows-1-y; the high
            // bit of each byte is the leftmost pixel.
            const std::uint8_t* bits = entry.Data + maskOffset + maskStride * (rows - 1 - y);
            for (int x = 0; x < width; ++x) mask[std::size_t(y) * width + x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
        }
    } else if (entry.Bits != 32) {
        Invalid(); // the mask is missing
    }
    DropOpaqueMask(mask);
}

} // namespace

void TIcon::Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) {
    // The 6-byte header: a reserved zero word, a type of 1 or 2, and the image count.
    if (data.size() < 6 || ReadLE16(data.data()) != 0 ||
        (ReadLE16(data.data() + 2) != 1 && ReadLE16(data.data() + 2) != 2))
        Invalid();
    const int count = ReadLE16(data.data() + 4);
    if (count == 0 || data.size() < 6 + 16 * std::size_t(count)) Invalid();

    Progress(TProgressStage::psStarting, 0, false, TRect{}, "");
    IconEntry best{};
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* directory = data.data() + 6 + 16 * i;
        const std::uint32_t size = ReadLE32(directory + 8), offset = ReadLE32(directory + 12);
        // Comparing size with the space left after offset avoids the overflow offset + size could
        // cause.
        if (offset > data.size() || size > data.size() - offset) Invalid();
        IconEntry entry = MeasureEntry(data.data() + offset, size);
        const std::int64_t area = entry.Width * entry.Height, bestArea = best.Width * best.Height;
        // The first entry is always taken, so best.Data is set before any decode.
        if (!best.Data || area > bestArea || (area == bestArea && entry.Bits > best.Bits)) best = entry;
    }
    if (best.Png)
        DecodePng(best.Data, best.Size, image, mask);
    else
        DecodeDibEntry(best, image, mask);
    Progress(TProgressStage::psEnding, 100, false, TRect{}, "");
}

} // namespace vv
