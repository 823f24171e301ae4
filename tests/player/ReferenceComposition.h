#pragma once
// An independent composition of a GIF animation straight from the GIF rules:
// play every frame from the first, keep a copy of the screen for "restore to
// previous", clear to the background for "restore to background". It works
// on palette indices of the plan, not on our decoded bitmaps.
#include "GifBuilder.h"

namespace vv::test {

// Plays the frames from the first on a screen filled with background and
// hands the screen (colours, rows top to bottom) to shown(index, screen)
// while each frame is displayed; shown returns false to stop.
template <class TShown> void PlayReference(const TGifPlan& plan, TColor background, TShown&& shown) {
    std::vector<TColor> screen(static_cast<std::size_t>(plan.Width) * plan.Height, background);
    auto clipped = [&](int x, int y) { return x >= 0 && y >= 0 && x < plan.Width && y < plan.Height; };
    for (int j = 0; j < static_cast<int>(plan.Frames.size()); ++j) {
        const TFramePlan& frame = plan.Frames[static_cast<std::size_t>(j)];
        const auto& colors = frame.LocalColors.empty() ? plan.GlobalColors : frame.LocalColors;
        const std::vector<TColor> before = frame.Disposal == 3 ? screen : std::vector<TColor>();
        for (int y = 0; y < frame.Height; ++y)
            for (int x = 0; x < frame.Width; ++x) {
                const int index = frame.Indices[static_cast<std::size_t>(y) * frame.Width + x];
                if (index == frame.TransparentIndex || !clipped(frame.Left + x, frame.Top + y)) continue;
                const std::uint32_t c = colors[static_cast<std::size_t>(index)];
                screen[static_cast<std::size_t>(frame.Top + y) * plan.Width + frame.Left + x] =
                    RGB(std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c));
            }
        if (!shown(j, static_cast<const std::vector<TColor>&>(screen))) return;
        if (frame.Disposal == 2) {
            for (int y = frame.Top; y < frame.Top + frame.Height; ++y)
                for (int x = frame.Left; x < frame.Left + frame.Width; ++x)
                    if (clipped(x, y)) screen[static_cast<std::size_t>(y) * plan.Width + x] = background;
        } else if (frame.Disposal == 3) {
            screen = before;
        }
    }
}

// The screen while frame shown is displayed, starting from a screen filled with background.
inline std::vector<TColor> ReferenceScreen(const TGifPlan& plan, int shown, TColor background) {
    std::vector<TColor> result;
    PlayReference(plan, background, [&](int index, const std::vector<TColor>& screen) {
        if (index < shown) return true;
        result = screen;
        return false;
    });
    return result;
}

// The colours of a composed bitmap, rows top to bottom.
inline std::vector<TColor> ScreenOf(const TBitmap& bitmap) {
    std::vector<TColor> screen;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) screen.push_back(bitmap.Pixel(x, y));
    return screen;
}

} // namespace vv::test
