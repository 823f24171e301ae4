// Reading and writing BMP file images for TBitmap.
#include "Bitmap.h"
#include "BmpImage.h"
#include "ByteOrder.h"
#include "Exceptions.h"
#include "Streams.h"

#include <algorithm>
#include <cstring>

namespace vv {

namespace {

// Every structural fault in a header or in run-length data is reported through this one exception;
// an oversized picture or rows running past the stream's end raise their own errors.
[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidBitmap); }

// Expands one channel given by a bit mask to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Finds the lowest set bit (shift) and the run of set bits above it; a zero mask leaves both
    // 0, so Expand yields 0. The 16-bit default red mask 0x7C00 gives shift 10, bits 5.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    std::uint8_t Expand(std::uint32_t pixel) const {
        if (!bits) return 0;
        std::uint32_t v = (pixel & mask) >> shift;
        // Wider channels keep their top 8 bits; narrower ones scale with rounding: a 5-bit 31
        // gives (31*255+15)/31 = 255, and 16 gives 4095/31 = 132.
        if (bits >= 8) return std::uint8_t(v >> (bits - 8));
        std::uint32_t max = (1u << bits) - 1;
        return std::uint8_t((v * 255 + max / 2) / max);
    }
};

constexpr std::uint32_t BiRle8 = 1;
constexpr std::uint32_t BiRle4 = 2;

// A fixed allowance of 2^24 pixels plus 1024 per available byte: 1000 bytes allow 16,777,216 +
// 1,024,000 pixels.
std::int64_t MaxRunLengthPixels(std::int64_t dataSize) { return (std::int64_t(1) << 24) + dataSize * 1024; }

// Stores one 4- or 8-bit index at (x, rowFromBottom); pixels outside the
// picture are dropped.
void PutIndex(TBitmap& bitmap, int bits, std::int64_t x, std::int64_t rowFromBottom, std::uint8_t index) {
    if (x < 0 || x >= bitmap.Width() || rowFromBottom < 0 || rowFromBottom >= bitmap.Height()) return;
    std::uint8_t* row = bitmap.Bits() + rowFromBottom * bitmap.Stride();
    if (bits == 8) {
        row[x] = index;
    } else {
        // Two 4-bit pixels per byte, even x in the high nibble: x = 5 replaces the low nibble of
        // byte 2.
        std::uint8_t& pair = row[x >> 1];
        pair = (x & 1) ? std::uint8_t((pair & 0xF0) | (index & 0x0F)) : std::uint8_t((pair & 0x0F) | (index << 4));
    }
}

// Decodes RLE8 or RLE4 rows (bottom row first) until the end-of-bitmap
// marker or the last row; data that ends before either fails.
void ReadRunLengthRows(TStream& stream, TBitmap& bitmap, int bits) {
    // y counts rows from the bottom, as Bits() does, so nothing is flipped; pixels the data skips
    // or moves past keep the zero index from Allocate, and any beyond the edges are dropped by
    // PutIndex.
    std::int64_t x = 0, y = 0;
    const std::int64_t height = bitmap.Height();
    std::uint8_t literal[256];
    while (y < height) {
        std::uint8_t pair[2];
        stream.ReadBuffer(pair, 2);
        if (pair[0] > 0) {
            for (int i = 0; i < pair[0]; ++i, ++x) {
                // An encoded run repeats pair[1]; at 4 bits its two nibbles alternate, high first.
                std::uint8_t index = bits == 8 ? pair[1] : std::uint8_t((i & 1) ? pair[1] & 0x0F : pair[1] >> 4);
                PutIndex(bitmap, bits, x, y, index);
            }
            continue;
        }
        switch (pair[1]) {
        case 0:
            x = 0;
            ++y;
            break;      // end of line
        case 1: return; // end of bitmap
        case 2: {       // move right and up
            std::uint8_t delta[2];
            stream.ReadBuffer(delta, 2);
            x += delta[0];
            y += delta[1];
            break;
        }
        default: { // a literal run of pair[1] pixels, padded to 16 bits
            const int count = pair[1];
            const auto bytes = static_cast<std::size_t>(bits == 8 ? count : (count + 1) / 2);
            // Literal data is padded to an even byte count: 5 pixels at 4 bits take 3 bytes and
            // read 4. The largest read, 255 bytes plus one, fits the 256-byte buffer.
            stream.ReadBuffer(literal, bytes + (bytes & 1));
            for (int i = 0; i < count; ++i, ++x) {
                std::uint8_t index =
                    bits == 8 ? literal[i] : std::uint8_t((i & 1) ? literal[i / 2] & 0x0F : literal[i / 2] >> 4);
                PutIndex(bitmap, bits, x, y, index);
            }
            break;
        }
        }
    }
}

} // namespace

// Reads a BMP file image from the stream's position into bitmap.
void ReadBmpImage(TStream& stream, TBitmap& bitmap) {
    // rowsOffset counts from start, so an image inside a larger stream works; available bounds the
    // size checks below.
    const std::int64_t start = stream.Position();
    const std::int64_t available = stream.Size() - start;
    std::uint8_t fileHeader[BmpFileHeaderSize];
    stream.ReadBuffer(fileHeader, sizeof fileHeader);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid();
    const std::uint32_t rowsOffset = ReadLE32(fileHeader + 10);

    // Zeroed and sized for the longest accepted header, so unread fields read as zero.
    std::uint8_t info[124] = {};
    stream.ReadBuffer(info, 4);
    const std::uint32_t headerSize = ReadLE32(info);
    if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) Invalid();
    stream.ReadBuffer(info + 4, headerSize - 4);

    const TBmpInfoHeader header = ReadBmpInfoHeader(info, headerSize);
    std::int64_t width = header.Width, height = header.Height;
    const int bits = header.Bits;
    const std::uint32_t compression = header.Compression, colorsUsed = header.ColorsUsed;
    // Core-header colour entries take three bytes, the others four.
    const int quadSize = headerSize == 12 ? 3 : 4;
    bitmap.XPelsPerMeter = header.XPelsPerMeter;
    bitmap.YPelsPerMeter = header.YPelsPerMeter;
    const bool topDown = height < 0;
    if (topDown) height = -height;
    // A negative height marks top-down rows; after flipping, both sides must lie in 1..0xFFFFFF,
    // and the pixel count is checked before any memory is taken.
    if (width <= 0 || height <= 0 || width > 0xFFFFFF || height > 0xFFFFFF) Invalid();
    if (width * height > MaxBitmapPixels)
        throw EOutOfMemory(Format("Picture of %lld x %lld pixels is too large", static_cast<long long>(width),
                                  static_cast<long long>(height)));

    std::uint32_t masks[3] = {0, 0, 0};
    // Bit-field masks follow the first 40 header bytes: inside a header of 52 bytes or more, else
    // as 12 bytes in the stream. Without bit fields, 16 bits mean 5-5-5 and 32 bits 8-8-8.
    if (compression == 3 && (bits == 16 || bits == 32)) {
        if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i) masks[i] = ReadLE32(info + 40 + 4 * i);
        } else {
            std::uint8_t m[12];
            stream.ReadBuffer(m, sizeof m);
            for (int i = 0; i < 3; ++i) masks[i] = ReadLE32(m + 4 * i);
        }
    } else if (compression == BiRle8 || compression == BiRle4) {
        // Run-length data must match its depth and is accepted only bottom-up.
        if (bits != (compression == BiRle8 ? 8 : 4) || topDown) Invalid();
    } else if (compression != 0) {
        Invalid();
    } else if (bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }

    TPaletteEntries palette;
    if (bits == 1 || bits == 4 || bits == 8) {
        // ColorsUsed 0 means the full table. At 8 bits, rowsOffset 1078 with the table at 54
        // leaves room for (1078-54)/4 = 256 entries; rowsOffset 94 keeps 10.
        std::uint32_t entries = colorsUsed ? std::min<std::uint32_t>(colorsUsed, 1u << bits) : 1u << bits;
        // A table cut short by the rows' offset keeps the entries that fit.
        std::int64_t tableStart = stream.Position() - start;
        if (rowsOffset > tableStart)
            entries =
                std::min<std::uint32_t>(entries, static_cast<std::uint32_t>((rowsOffset - tableStart) / quadSize));
        // Sized to 2^bits so every index a pixel can hold has an entry.
        palette.resize(std::size_t(1) << bits);
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::uint8_t q[4] = {};
            stream.ReadBuffer(q, static_cast<std::size_t>(quadSize));
            palette[i] = TRGBQuad{q[0], q[1], q[2], 0};
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        Invalid();
    }

    const std::int64_t sourceStride = DibStride(width, bits);
    if (rowsOffset) stream.SetPosition(start + rowsOffset);
    const bool runLength = compression == BiRle8 || compression == BiRle4;
    if (runLength) {
        // Runs can describe far more pixels than they take bytes, but not
        // without limit: refuse sizes the data cannot plausibly fill.
        if (width * height > MaxRunLengthPixels(available)) Invalid();
    } else if (stream.Position() - start + sourceStride * height > available) {
        throw EReadError(SReadError);
    }

    // Only 16-bit pixels change depth, to 24; 32-bit bit-field rows keep 32 bits with the fourth
    // byte left at Allocate's zero.
    const int targetBits = bits == 16 ? 24 : bits;
    bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), targetBits);
    if (bits <= 8) bitmap.FPalette = palette;
    if (runLength) {
        ReadRunLengthRows(stream, bitmap, bits);
        bitmap.SetMonochrome(false);
        return;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(sourceStride));
    const bool plainRows = (bits != 16) && !(bits == 32 && compression == 3);
    Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    for (std::int64_t i = 0; i < height; ++i) {
        // A bottom-up row i lands at offset i*stride in Bits(), keeping file order; plain rows
        // share the bitmap's depth and stride, so they are read straight in.
        int y = static_cast<int>(topDown ? i : height - 1 - i);
        std::uint8_t* target = bitmap.ScanLine(y);
        if (plainRows) {
            stream.ReadBuffer(target, static_cast<std::size_t>(sourceStride));
            continue;
        }
        stream.ReadBuffer(row.data(), row.size());
        int step = targetBits / 8;
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t pixel = bits == 16 ? ReadLE16(&row[static_cast<std::size_t>(x * 2)])
                                             : ReadLE32(&row[static_cast<std::size_t>(x * 4)]);
            target[x * step] = blue.Expand(pixel);
            target[x * step + 1] = green.Expand(pixel);
            target[x * step + 2] = red.Expand(pixel);
        }
    }
    // Only a 1-bit picture whose palette is exactly black then white counts as monochrome.
    bitmap.SetMonochrome(bits == 1 && palette[0] == TRGBQuad{0, 0, 0, 0} && palette[1] == TRGBQuad{255, 255, 255, 0});
}

void TBitmap::LoadFromStream(TStream& stream) {
    // Reading into a temporary leaves this bitmap as it was when ReadBmpImage throws; transparent
    // colour and canvas are kept either way.
    TBitmap loaded;
    ReadBmpImage(stream, loaded);
    FWidth = loaded.FWidth;
    FHeight = loaded.FHeight;
    FBits = loaded.FBits;
    FStride = loaded.FStride;
    FPixels = std::move(loaded.FPixels);
    FPalette = std::move(loaded.FPalette);
    FMonochrome = loaded.FMonochrome;
    XPelsPerMeter = loaded.XPelsPerMeter;
    YPelsPerMeter = loaded.YPelsPerMeter;
    Changed();
}

void TBitmap::SaveToStream(TStream& stream) {
    if (Empty()) return;
    // An empty bitmap writes nothing; tables shorter than 2^bits entries are zero-filled by
    // WriteBmpImage.
    WriteBmpImage(stream, TBmpImageHeader{FWidth, FHeight, FBits, XPelsPerMeter, YPelsPerMeter, 0}, FPalette.data(),
                  FPalette.size(), FPixels.data());
}

} // namespace vv
