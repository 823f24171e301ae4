#include "codec/ScreenComposition.h"

#include <algorithm>
#include <array>

namespace vv {

TRect ScreenArea(TGIFFrame& frame, int screenWidth, int screenHeight) {
    const TPoint origin = frame.Origin();
    return TRect{std::max(origin.X, 0), std::max(origin.Y, 0), std::min(screenWidth, origin.X + frame.Width()),
                 std::min(screenHeight, origin.Y + frame.Height())};
}

void DrawFrame(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen) {
    const TBitmap& bitmap = frame.DecodedBitmap();
    const TPoint origin = frame.Origin();
    const TRect area = ScreenArea(frame, screenWidth, screenHeight);
    const std::size_t stride = static_cast<std::size_t>(screenWidth);
    if (bitmap.BitsPerPixel() > 8) {
        const TColor keyColor = frame.TransparentColor() == clNone ? clNone : ColorToRGB(frame.TransparentColor());
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x) {
                const TColor color = bitmap.Pixel(x - origin.X, y - origin.Y);
                if (color != keyColor)
                    screen[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = color;
            }
        return;
    }
    // Every entry's colour once, the transparent one as Unshown (left out).
    std::array<std::uint32_t, 256> colors;
    colors.fill(0);
    const TPaletteEntries& palette = *bitmap.Palette();
    for (std::size_t i = 0; i < std::min<std::size_t>(palette.size(), colors.size()); ++i)
        colors[i] = QuadToColor(palette[i]);
    const int keyIndex = frame.TransparentIndex();
    if (keyIndex >= 0 && keyIndex < 256) colors[static_cast<std::size_t>(keyIndex)] = Unshown;
    const int bits = bitmap.BitsPerPixel(), perByte = 8 / bits, mask = (1 << bits) - 1;
    for (int y = area.Top; y < area.Bottom; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y - origin.Y);
        std::uint32_t* out = screen.data() + static_cast<std::size_t>(y) * stride;
        for (int x = area.Left; x < area.Right; ++x) {
            const int sx = x - origin.X;
            const int index = bits == 8 ? row[sx] : (row[sx / perByte] >> (bits * (perByte - 1 - sx % perByte))) & mask;
            const std::uint32_t color = colors[static_cast<std::size_t>(index)];
            if (color != Unshown) out[x] = color;
        }
    }
}

void ClearRect(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen) {
    const TRect area = ScreenArea(frame, screenWidth, screenHeight);
    for (int y = area.Top; y < area.Bottom; ++y)
        std::fill_n(screen.begin() + static_cast<std::ptrdiff_t>(y) * screenWidth + area.Left, area.Width(), Unshown);
}

} // namespace vv
