/*
 * Paints three animations of whole-screen frames as palette indices on a Canvas and encodes each
 * one with giflib into the animation's Gif bytes. Each generator fills in Name, the screen size,
 * Colours as 0xRRGGBB, DelayCs and one full-screen index vector per frame, then calls Encode.
 * Encode writes a GIF89 file with a single global colour table. Each frame gets a graphics control
 * extension with unspecified disposal and no transparent index, followed by an image covering the
 * whole screen. The Random generators are seeded with constants.
 */
#include "OptimizeInputs.h"

#include "BenchRandom.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vv::bench {

namespace {

// One frame being painted.
class Canvas {
public:
    // Pixels start at index 0 and are stored row by row at y * width + x.
    Canvas(int width, int height) : FWidth(width), FHeight(height), FPixels(std::size_t(width) * height, 0) {}
    // The rectangle is clipped to the canvas. A zero or negative width or height draws nothing.
    void Fill(int left, int top, int width, int height, std::uint8_t index) {
        for (int y = std::max(top, 0); y < std::min(top + height, FHeight); ++y)
            for (int x = std::max(left, 0); x < std::min(left + width, FWidth); ++x) Set(x, y, index);
    }
    // Points outside the canvas are dropped silently, which lets Text and Pointer draw across the
    // edges.
    void Set(int x, int y, std::uint8_t index) {
        if (x >= 0 && y >= 0 && x < FWidth && y < FHeight) FPixels[std::size_t(y) * FWidth + x] = index;
    }
    // A line of text-like glyphs (5 x 8 in 7 x 12 cells, spaces between words).
    void Text(int left, int top, int characters, std::uint32_t seed, std::uint8_t index) {
        // A given seed always draws the same glyphs. For example, ScreenRecording's seeds 500 +
        // line keep each document line unchanged across frames.
        Random random(seed * 2654435761u + 1);
        for (int c = 0; c < characters; ++c) {
            const std::uint32_t letter = random.Next();
            if (letter % 6 == 0) continue; // a space
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 5; ++x)
                    if ((letter >> ((y * 5 + x) % 29)) & 1) Set(left + c * 7 + x, top + 2 + y, index);
        }
    }
    const std::vector<std::uint8_t>& Pixels() const { return FPixels; }

private:
    int FWidth, FHeight;
    std::vector<std::uint8_t> FPixels;
};

// This is giflib's output callback. It appends to the vector passed as UserData, and returning
// count reports every byte as written.
int WriteToVector(GifFileType* file, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

void Encode(WholeFrameAnimation& animation) {
    int error = 0;
    // Passing &animation.Gif as UserData makes WriteToVector append the file to that vector.
    GifFileType* file = EGifOpen(&animation.Gif, WriteToVector, &error);
    if (!file) throw std::runtime_error(GifErrorString(error));
    std::vector<GifColorType> colours;
    for (const std::uint32_t c : animation.Colours)
        colours.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
    // giflib's GifMakeMapObject accepts only power-of-two sizes. The generators here supply 16, 32
    // and 256 colours.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifSetGifVersion(file, true);
    // Once ok is false, the && chains skip every later giflib call apart from closing the file.
    bool ok = EGifPutScreenDesc(file, animation.Width, animation.Height, 8, 0, map) == GIF_OK;
    for (const std::vector<std::uint8_t>& frame : animation.Frames) {
        // The delay is in hundredths of a second; for example, PhotoSlideshow's 200 is two
        // seconds.
        const GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, animation.DelayCs, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = ok && EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        ok = ok && EGifPutImageDesc(file, 0, 0, animation.Width, animation.Height, false, nullptr) == GIF_OK;
        // Rows are written one at a time from the frame's row-major indices. The const_cast is
        // needed because EGifPutLine takes a non-const pointer.
        for (int y = 0; ok && y < animation.Height; ++y)
            ok = EGifPutLine(file, const_cast<GifByteType*>(frame.data()) + std::size_t(y) * animation.Width,
                             animation.Width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The file is closed even after a failure. Placing ok last keeps an earlier failure from being
    // hidden by a successful close.
    ok = EGifCloseFile(file, &error) == GIF_OK && ok;
    if (!ok) throw std::runtime_error("giflib could not write the optimisation input");
}

// A mouse pointer: an arrow with a dark outline.
void Pointer(Canvas& canvas, int left, int top, std::uint8_t outline, std::uint8_t fill) {
    // Row y spans x from 0 to min(y, 10), so the arrow widens to 11 pixels at row 10. The left
    // edge, right edge and bottom row use the outline colour; row 5, for instance, is outlined at
    // x 0 and 5.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x <= std::min(y, 10); ++x)
            canvas.Set(left + x, top + y, x == 0 || x == std::min(y, 10) || y == 16 ? outline : fill);
}

} // namespace

WholeFrameAnimation ScreenRecording() {
    WholeFrameAnimation a;
    a.Name = "screen recording";
    a.Width = 800;
    a.Height = 600;
    a.Colours = {0xFFFFFF, 0xECECEC, 0xC8C8C8, 0x808080, 0x202020, 0x2D5FAA, 0xCCE0FF, 0xD03030,
                 0x30A040, 0xF0C020, 0x505050, 0x000000, 0xF6F6F6, 0x9AB8E0, 0xFFEEAA, 0x406080};
    a.DelayCs = 10;
    // The enumerators name the first 13 colours in table order.
    enum : std::uint8_t { White, Window, Frame, Dim, Ink, Title, Selection, Close, Go, Warn, Soft, Black, Panel };
    for (int k = 0; k < 30; ++k) {
        Canvas c(a.Width, a.Height);
        c.Fill(0, 0, a.Width, a.Height, Window);
        c.Fill(0, 0, a.Width, 28, Title);
        c.Text(10, 8, 30, 1, White);
        c.Fill(a.Width - 26, 4, 20, 20, Close);
        // The clock in the title bar changes once.
        c.Text(a.Width - 90, 8, 5, k < 15 ? 2 : 3, White);
        c.Fill(0, 28, a.Width, 22, Panel);
        for (int m = 0; m < 6; ++m) c.Text(10 + m * 70, 32, 6, 10 + m, Ink);
        c.Fill(0, 50, 180, a.Height - 50, Frame);
        // selected runs 0, 1, 2, highlighting list item 3, 4 or 5 for ten frames each.
        const int selected = k / 10;
        for (int item = 0; item < 20; ++item) {
            if (item == selected + 3) c.Fill(0, 60 + item * 24, 180, 22, Selection);
            c.Text(12, 64 + item * 24, 16, 100 + item, item == selected + 3 ? Title : Soft);
        }
        c.Fill(190, 60, a.Width - 200, a.Height - 70, White);
        for (int line = 0; line < 38; ++line) c.Text(200, 66 + line * 13, 80, 500 + line, Ink);
        // A line being typed, with the text cursor after it; frames 20 to 22 wait.
        const int typed = std::min(k, 20) * 3 + std::max(0, k - 22) * 3;
        c.Text(200, 66 + 38 * 13, typed, 999, Ink);
        c.Fill(200 + typed * 7, 66 + 38 * 13, 1, 12, Black);
        // The status box swaps colour every four frames.
        c.Fill(600, 20 + 540, 80, 24, k % 8 < 4 ? Go : Warn);
        // During the typing pause the pointer stays where frame 20 put it, at (520, 220).
        if (k < 20 || k > 22)
            Pointer(c, 300 + k * 11, 200 + (k * 37) % 240, Black, White);
        else
            Pointer(c, 300 + 20 * 11, 200 + (20 * 37) % 240, Black, White);
        a.Frames.push_back(c.Pixels());
    }
    Encode(a);
    return a;
}

WholeFrameAnimation WalkingSprite() {
    WholeFrameAnimation a;
    a.Name = "sprite animation";
    a.Width = 320;
    a.Height = 240;
    // 0-7 sky, 8-11 grass, 12-15 earth, 16-23 figure, 24-27 coin, 28-31 clouds.
    for (int i = 0; i < 8; ++i) a.Colours.push_back(0x4080C0u + std::uint32_t(i) * 0x080808u);
    for (const std::uint32_t c :
         {0x2E8B2Eu, 0x3CA03Cu, 0x228022u, 0x50B050u, 0x8B5A2Bu, 0x7A4A20u, 0x9C6B3Au, 0x6B3F1Au,
          0xF0C8A0u, 0x202060u, 0xC02020u, 0x101010u, 0xFFFFFFu, 0x805030u, 0x3030A0u, 0xE0A070u,
          0xFFD700u, 0xDAA520u, 0xB8860Bu, 0xFFF4B0u, 0xF8F8F8u, 0xE0E0E8u, 0xD0D0DCu, 0xC0C0D0u})
        a.Colours.push_back(c);
    a.DelayCs = 8;
    Random random(7);
    std::vector<std::uint8_t> earth(16 * 16);
    // The tile is drawn once, so the band at rows 160..175 is identical in every frame.
    for (auto& e : earth) e = static_cast<std::uint8_t>(8 + random.Below(4));
    for (int k = 0; k < 24; ++k) {
        Canvas c(a.Width, a.Height);
        // y / 20 spreads the sky indices 0..7 over 160 rows.
        for (int y = 0; y < 160; ++y) c.Fill(0, y, a.Width, 1, static_cast<std::uint8_t>(y / 20));
        for (int cloud = 0; cloud < 3; ++cloud)
            for (int y = 0; y < 14; ++y)
                c.Fill(30 + cloud * 100 - y % 3, 20 + cloud * 17 + y, 50 + (y % 5) * 3, 1,
                       static_cast<std::uint8_t>(28 + (y / 4)));
        for (int y = 160; y < a.Height; ++y)
            for (int x = 0; x < a.Width; ++x)
                c.Set(x, y,
                      y < 176 ? earth[std::size_t((y % 16) * 16 + x % 16)]
                              : static_cast<std::uint8_t>(12 + ((x / 8 + y / 8) & 3)));
        // The figure: head, body, arms and legs that swing with the step.
        const int left = 20 + k * 8, top = 112, step = k % 4;
        c.Fill(left + 8, top, 10, 10, 16);
        c.Fill(left + 9, top + 3, 2, 2, 17);
        c.Fill(left + 6, top + 10, 14, 16, 18);
        c.Fill(left + 2, top + 12 + (step % 2) * 2, 4, 10, 16);
        c.Fill(left + 20, top + 14 - (step % 2) * 2, 4, 10, 16);
        // At steps 1 and 3 the legs move 3 pixels apart in opposite directions.
        c.Fill(left + 7 + (step == 1 ? 3 : step == 3 ? -3 : 0), top + 26, 5, 22, 20);
        c.Fill(left + 14 - (step == 1 ? 3 : step == 3 ? -3 : 0), top + 26, 5, 22, 20);
        c.Fill(left + 5, top + 46, 8, 2, 19);
        c.Fill(left + 13, top + 46, 8, 2, 19);
        // The coin turns: its width follows the angle.
        const int half = std::max(1, static_cast<int>(std::lround(9 * std::fabs(std::cos(k * 0.4)))));
        for (int y = -9; y <= 9; ++y) {
            // Rows narrow toward the top and bottom; with half = 9, rows y = ±9 get w = 3. Their
            // colours run from 24 to 27.
            const int w = static_cast<int>(half * std::sqrt(1.0 - y * y / 100.0));
            c.Fill(260 - w, 60 + y, 2 * w + 1, 1, static_cast<std::uint8_t>(24 + (y + 9) / 5));
        }
        a.Frames.push_back(c.Pixels());
    }
    Encode(a);
    return a;
}

WholeFrameAnimation PhotoSlideshow() {
    WholeFrameAnimation a;
    a.Name = "photo slideshow";
    a.Width = 480;
    a.Height = 360;
    // A colour cube of 6 x 6 x 6 and 40 grays.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                a.Colours.push_back(std::uint32_t(r * 51) << 16 | std::uint32_t(g * 51) << 8 | b * 51);
    while (a.Colours.size() < 256) {
        // The grays fill indices 216..255 with values (i - 216) * 255 / 39, from 0 up to 255.
        const std::uint32_t v = static_cast<std::uint32_t>((a.Colours.size() - 216) * 255 / 39);
        a.Colours.push_back(v << 16 | v << 8 | v);
    }
    a.DelayCs = 200;
    Random random(99);
    for (int k = 0; k < 6; ++k) {
        Canvas c(a.Width, a.Height);
        double phase[6];
        // Each frame draws six new phases in 0..9.99, giving each slide a different picture.
        for (double& p : phase) p = random.Below(1000) / 100.0;
        for (int y = 0; y < a.Height; ++y)
            for (int x = 0; x < a.Width; ++x) {
                auto channel = [&](int i) {
                    const double v = 0.5 + 0.25 * std::sin(x * 0.013 * (i + 1) + phase[i]) +
                                     0.2 * std::cos(y * 0.017 * (i + 2) + phase[i + 3]) +
                                     (random.Below(21) - 10) / 100.0;
                    // Two waves around 0.5 plus noise of ±0.10 are scaled by 5, rounded and
                    // clamped to a cube level 0..5.
                    return std::clamp(static_cast<int>(std::lround(v * 5)), 0, 5);
                };
                // The index r * 36 + g * 6 + b selects the matching colour-cube entry.
                c.Set(x, y, static_cast<std::uint8_t>(channel(0) * 36 + channel(1) * 6 + channel(2)));
            }
        a.Frames.push_back(c.Pixels());
    }
    Encode(a);
    return a;
}

} // namespace vv::bench
