/*
 * Draws frames onto a logical screen stored as one value per pixel, row after row. ScreenArea
 * clips a frame's rectangle to the screen. DrawFrame writes the frame's decoded pixels over that
 * area and skips the transparent colour or index. ClearRect fills the same area with a given
 * value. The templates take their pixel type from the caller, so one code path serves screens of
 * 8-, 16- and 32-bit values. The TScreen overloads store the colours themselves and use Unshown.
 */
#include "codec/ScreenComposition.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vv {

namespace {

// The count pixel values of a 1-, 2- or 4-bit row from pixel first on, one per byte.
void UnpackRow(const std::uint8_t* row, int first, int count, int bits, std::uint8_t* values) {
    // For 2 bits: four pixels a byte, mask 3. Pixel x lies in byte x / perByte, and the first
    // pixel takes the top bits.
    const int perByte = 8 / bits, mask = (1 << bits) - 1;
    auto value = [&](int x) {
        // Example, bits 4 and x = 3: byte 1, shift 4 * (1 - 1) = 0, so the low nibble.
        return static_cast<std::uint8_t>((row[x / perByte] >> (bits * (perByte - 1 - x % perByte))) & mask);
    };
    int i = 0;
    // Single pixels until first + i reaches a byte boundary, so that the loops below read whole
    // bytes.
    for (; i < count && (first + i) % perByte != 0; ++i) values[i] = value(first + i);
    if (bits == 4) {
        // The common depth of few-colour frames, two pixels a byte.
        for (const std::uint8_t* packed = row + (first + i) / 2; i + 2 <= count; i += 2, ++packed) {
            values[i] = static_cast<std::uint8_t>(*packed >> 4);
            values[i + 1] = static_cast<std::uint8_t>(*packed & 0x0F);
        }
    }
    // After the 4-bit loop fewer than two pixels are left, so this loop does work only for 1- and
    // 2-bit rows.
    for (; i + perByte <= count; i += perByte) {
        const std::uint8_t packed = row[(first + i) / perByte];
        for (int k = 0; k < perByte; ++k)
            values[i + k] = static_cast<std::uint8_t>((packed >> (bits * (perByte - 1 - k))) & mask);
    }
    // The tail: fewer pixels than fill a byte.
    for (; i < count; ++i) values[i] = value(first + i);
}

} // namespace

// Right and Bottom are exclusive. Example: origin (-5, 2) and width 10 on an 8-wide screen give
// Left 0 and Right min(8, 5) = 5.
TRect ScreenArea(TGIFFrame& frame, int screenWidth, int screenHeight) {
    const TPoint origin = frame.Origin();
    return TRect{std::max(origin.X, 0), std::max(origin.Y, 0), std::min(screenWidth, origin.X + frame.Width()),
                 std::min(screenHeight, origin.Y + frame.Height())};
}

template <class TPixel>
void DrawFrame(TGIFFrame& frame, int screenWidth, int screenHeight, const TScreenValues<TPixel>& values,
               std::vector<TPixel>& screen) {
    const TBitmap& bitmap = frame.DecodedBitmap();
    const TPoint origin = frame.Origin();
    const TRect area = ScreenArea(frame, screenWidth, screenHeight);
    const std::size_t stride = static_cast<std::size_t>(screenWidth);
    if (bitmap.BitsPerPixel() > 8) {
        // The key is turned into RGB form so that it compares with the pixels as the bitmap
        // returns them.
        const TColor keyColor = frame.TransparentColor() == clNone ? clNone : ColorToRGB(frame.TransparentColor());
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x) {
                const TColor color = bitmap.Pixel(x - origin.X, y - origin.Y);
                if (color != keyColor)
                    screen[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = values.Of(color);
            }
        return;
    }
    // Every entry's value once (entries past the table show black); the
    // transparent one is left out.
    std::array<TPixel, 256> entries;
    // Indices past the palette's size fall back to the value of colour 0.
    entries.fill(values.Of(0));
    const TPaletteEntries& palette = *bitmap.Palette();
    for (std::size_t i = 0; i < std::min<std::size_t>(palette.size(), entries.size()); ++i)
        entries[i] = values.Of(QuadToColor(palette[i]));
    const int keyIndex = frame.TransparentIndex();
    // A key outside 0..255 can match no byte index, so such frames draw every pixel.
    const bool keyed = keyIndex >= 0 && keyIndex < 256;
    const int bits = bitmap.BitsPerPixel();
    // first is the frame column where the clipped area starts; count may be zero or negative when
    // the area is empty.
    const int first = area.Left - origin.X, count = area.Width();
    // 8-bit rows are read in place and need no buffer; std::max keeps the size from going
    // negative.
    std::vector<std::uint8_t> unpacked(bits == 8 ? 0 : static_cast<std::size_t>(std::max(count, 0)));
    for (int y = area.Top; y < area.Bottom; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y - origin.Y);
        const std::uint8_t* indices = row + first;
        if (bits != 8) {
            UnpackRow(row, first, count, bits, unpacked.data());
            indices = unpacked.data();
        }
        TPixel* out = screen.data() + static_cast<std::size_t>(y) * stride + area.Left;
        // Rows without a key copy every index without comparing.
        if (!keyed) {
            for (int i = 0; i < count; ++i) out[i] = entries[indices[i]];
            continue;
        }
        for (int i = 0; i < count; ++i)
            if (indices[i] != keyIndex) out[i] = entries[indices[i]];
    }
}

void DrawFrame(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen) {
    DrawFrame(frame, screenWidth, screenHeight,
              TScreenValues<std::uint32_t>{[](std::uint32_t c) { return c; }, Unshown}, screen);
}

template <class TPixel>
void ClearRect(TGIFFrame& frame, int screenWidth, int screenHeight, TPixel unshown, std::vector<TPixel>& screen) {
    const TRect area = ScreenArea(frame, screenWidth, screenHeight);
    for (int y = area.Top; y < area.Bottom; ++y)
        std::fill_n(screen.begin() + static_cast<std::ptrdiff_t>(y) * screenWidth + area.Left, area.Width(), unshown);
}

void ClearRect(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen) {
    ClearRect(frame, screenWidth, screenHeight, Unshown, screen);
}

// The templates are defined only here, so each pixel type that callers use is instantiated
// explicitly.
template void DrawFrame(TGIFFrame&, int, int, const TScreenValues<std::uint8_t>&, std::vector<std::uint8_t>&);
template void DrawFrame(TGIFFrame&, int, int, const TScreenValues<std::uint16_t>&, std::vector<std::uint16_t>&);
template void DrawFrame(TGIFFrame&, int, int, const TScreenValues<std::uint32_t>&, std::vector<std::uint32_t>&);
template void ClearRect(TGIFFrame&, int, int, std::uint8_t, std::vector<std::uint8_t>&);
template void ClearRect(TGIFFrame&, int, int, std::uint16_t, std::vector<std::uint16_t>&);
template void ClearRect(TGIFFrame&, int, int, std::uint32_t, std::vector<std::uint32_t>&);

} // namespace vv
