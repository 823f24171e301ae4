#pragma once
// Pictures and helpers for the encoding-side tests: indexed and true-colour
// bitmaps with known pixels, and an image written to bytes.
#include "codec/GifImage.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vv::test {

// A bitmap of 1, 4 or 8 bits whose palette entry i is (i * 7, 255 - i, i * 3)
// and whose pixel (x, y) is (x + 2 y + seed) mod 2^bits.
inline std::unique_ptr<TBitmap> IndexedBitmap(int width, int height, int bits, int seed = 0) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Allocate(width, height, bits);
    auto& palette = bitmap->PaletteEntries();
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = TRGBQuad{static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                              static_cast<std::uint8_t>(i * 7), 0};
    const int colours = 1 << bits;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int v = (x + 2 * y + seed) % colours;
            if (bits == 8)
                row[x] = static_cast<std::uint8_t>(v);
            else if (bits == 4)
                row[x / 2] |= static_cast<std::uint8_t>(v << (x % 2 ? 0 : 4));
            else
                row[x / 8] |= static_cast<std::uint8_t>(v << (7 - x % 8));
        }
    }
    return bitmap;
}

// A 24-bit bitmap with a smooth colour ramp (many more than 256 colours).
inline std::unique_ptr<TBitmap> RgbBitmap(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));      // blue
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)); // green
            row[3 * x + 2] = static_cast<std::uint8_t>((x * y) & 0xFF);                    // red
        }
    }
    return bitmap;
}

// The palette index of pixel (x, y) of a 1, 4 or 8-bit bitmap.
inline int IndexAt(const TBitmap& bitmap, int x, int y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    switch (bitmap.BitsPerPixel()) {
    case 8: return row[x];
    case 4: return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    default: return (row[x / 8] >> (7 - x % 8)) & 1;
    }
}

inline std::vector<std::uint8_t> SavedBytes(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.DataSize());
}

inline std::vector<std::uint8_t> EncodedBytes(const TGIFFrame& frame) {
    const TMemoryStream* encoded = frame.ItemData()->FEncoded.get();
    if (!encoded) return {};
    return std::vector<std::uint8_t>(encoded->Memory(), encoded->Memory() + encoded->DataSize());
}

} // namespace vv::test
