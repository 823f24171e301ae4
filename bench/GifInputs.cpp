/*
 * Builds the deterministic GIF inputs the benchmarks share. Each maker draws frames of palette
 * indices, using a seeded Random where it adds noise, and Encode writes them through giflib into
 * the input's Gif bytes under one global table taken from Palette. The accessors keep each input
 * in a function-local static, so it is built once on first use and then reused by every benchmark.
 * Benchmark code decodes the Gif bytes and can compare the result with the frames' Indices.
 * MakeSprites instead writes a file of its own with graphics control extensions, transparency and
 * disposal modes, and keeps only its bytes.
 */
#include "GifInputs.h"

#include "BenchRandom.h"
#include "BenchSupport.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vv::bench {

namespace {

// 256 colours: a colour cube of 6 x 6 x 6 and 40 grays.
std::vector<GifColorType> Palette() {
    std::vector<GifColorType> colours;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colours.push_back({static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 51),
                                   static_cast<GifByteType>(b * 51)});
    // Fills entries 216 to 255 with a gray ramp: v = (size - 216) * 255 / 39 runs from 0 at entry
    // 216 to 255 at entry 255, e.g. entry 236 gives 20 * 255 / 39 = 130.
    while (colours.size() < 256) {
        const auto v = static_cast<GifByteType>((colours.size() - 216) * 255 / 39);
        colours.push_back({v, v, v});
    }
    return colours;
}

void Encode(BenchInput& input) {
    int error = 0;
    GifFileType* file = EGifOpen(&input.Gif, GiflibWriteToVector, &error);
    if (!file) throw std::runtime_error(GifErrorString(error));
    std::vector<GifColorType> colours = Palette();
    // The table has 1 << ColorBits entries and takes that many colours from the front of Palette,
    // so a 1-bit input gets (0,0,0) and (0,0,51).
    ColorMapObject* map = GifMakeMapObject(1 << input.ColorBits, colours.data());
    bool ok = EGifPutScreenDesc(file, input.ScreenWidth, input.ScreenHeight, input.ColorBits, 0, map) == GIF_OK;
    for (BenchFrame& frame : input.Frames) {
        // Every frame covers the screen at 0,0 and has no local table, so all frames use the
        // global one; once ok turns false no further giflib call is made.
        ok = ok && EGifPutImageDesc(file, 0, 0, frame.Width, frame.Height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < frame.Height; ++y)
            ok = EGifPutLine(file, frame.Indices.data() + static_cast<std::size_t>(y) * frame.Width, frame.Width) ==
                 GIF_OK;
    }
    GifFreeMapObject(map);
    // The close comes before && ok so the file is closed even after an earlier failure; the
    // opposite order would skip it.
    ok = EGifCloseFile(file, &error) == GIF_OK && ok;
    if (!ok) throw std::runtime_error("giflib could not write the benchmark input");
}

BenchInput MakeNoisy() {
    BenchInput input{"noisy", 640, 480, 8, {}, {}};
    Random random(2024);
    for (int f = 0; f < 100; ++f) {
        BenchFrame frame{640, 480, std::vector<std::uint8_t>(640 * 480)};
        // A moving colour gradient with noise on every pixel.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Only the 216 cube colours are used; the + 216 keeps the modulo non-negative,
                // e.g. base 1 with noise -3 gives (1 - 3 + 216) % 216 = 214.
                const int base = (x / 3 + y / 2 + f * 5) % 216;
                const int noise = static_cast<int>(random.Next() % 7) - 3;
                frame.Indices[static_cast<std::size_t>(y) * 640 + x] =
                    static_cast<std::uint8_t>((base + noise + 216) % 216);
            }
        input.Frames.push_back(std::move(frame));
    }
    Encode(input);
    return input;
}

// A 4 x 4 ordered dither threshold in [-0.5, 0.5).
double Bayer(int x, int y) {
    static const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Maps matrix cell m to (m + 0.5) / 16 - 0.5, so 0 gives -0.46875 and 15 gives 0.46875.
    return (matrix[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
}

BenchInput MakePhoto() {
    const int w = 3000, h = 2000;
    BenchInput input{"photo", w, h, 8, {}, {}};
    Random random(7);
    BenchFrame frame{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    // Smooth shapes quantised to the cube with an ordered dither, plus grain.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = 0.5 + 0.5 * std::sin(x * 0.004 + std::cos(y * 0.003) * 2);
            const double g = 0.5 + 0.5 * std::sin(y * 0.005 + x * 0.001);
            const double b = 0.5 + 0.5 * std::cos((x + y) * 0.002);
            // The grain term (0..99) / 400 - 0.125 lies in [-0.125, 0.1225], added to the dither
            // threshold.
            const double d = Bayer(x, y) + (random.Next() % 100) / 400.0 - 0.125;
            // Rounds a channel in [0, 1] to one of the cube's 6 levels, e.g. v = 0.5 with d = 0
            // gives int(3.0) = 3.
            auto level = [&](double v) { return std::clamp(static_cast<int>(v * 5 + d + 0.5), 0, 5); };
            // r * 36 + g * 6 + b matches Palette's loop order, red outermost.
            frame.Indices[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(level(r) * 36 + level(g) * 6 + level(b));
        }
    input.Frames.push_back(std::move(frame));
    Encode(input);
    return input;
}

BenchInput MakeScreencast() {
    const int w = 800, h = 600;
    BenchInput input{"screencast", w, h, 8, {}, {}};
    Random random(99);
    std::vector<std::uint8_t> desktop(static_cast<std::size_t>(w) * h);
    // A desktop: background, two windows with title bars and a few text lines.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t c = 230;
            // The second window is drawn after the first and covers it where they overlap; each
            // window's top 22 rows form its title bar.
            if (x >= 40 && x < 500 && y >= 30 && y < 400) c = y < 52 ? 31 : 215;
            if (x >= 360 && x < 760 && y >= 200 && y < 560) c = y < 222 ? 19 : 250;
            desktop[static_cast<std::size_t>(y) * w + x] = c;
        }
    // Twelve text lines of 8 rows, 25 rows apart, where about a third of the pixels turn black
    // (index 0).
    for (int line = 0; line < 12; ++line)
        for (int x = 60; x < 60 + 20 * (line % 5 + 8); ++x)
            for (int y = 70 + line * 25; y < 78 + line * 25; ++y)
                if (random.Next() % 3 == 0) desktop[static_cast<std::size_t>(y) * w + x] = 0;
    for (int f = 0; f < 100; ++f) {
        BenchFrame frame{w, h, desktop};
        // The changing parts: a moving pointer and text being typed.
        const int px = 100 + f * 5, py = 100 + f * 3;
        for (int y = py; y < py + 16 && y < h; ++y)
            for (int x = px; x < px + 10 + (y - py) / 2 && x < w; ++x)
                frame.Indices[static_cast<std::size_t>(y) * w + x] = 0;
        // The typed text grows 3 columns per frame; by frame 99 it ends at x 677, so the 740 limit
        // is not reached.
        for (int x = 380; x < 380 + 3 * f && x < 740; ++x)
            for (int y = 240; y < 250; ++y)
                if ((x * 7 + y * 3) % 5 < 2) frame.Indices[static_cast<std::size_t>(y) * w + x] = 180;
        input.Frames.push_back(std::move(frame));
    }
    Encode(input);
    return input;
}

BenchInput MakeThirtyTwoColours() {
    const int w = 640, h = 480;
    // ColorBits 5 gives a 32-entry table; base 0 or 16 plus a level of 0 to 15 stays below 32.
    BenchInput input{"32-colour", w, h, 5, {}, {}};
    for (int f = 0; f < 50; ++f) {
        BenchFrame frame{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
        // A sky of 16 dithered shades, a moving ball and ground of 16 others.
        const int bx = 80 + f * 9, by = 120 + (f * 7) % 200;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int dx = x - bx, dy = y - by;
                double shade;
                int base;
                if (dx * dx + dy * dy < 60 * 60) {
                    shade = 0.5 + 0.5 * std::sin(dx * 0.05 + dy * 0.03);
                    base = 16;
                } else if (y > 360 + static_cast<int>(20 * std::sin(x * 0.02 + f * 0.1))) {
                    shade = (y - 340) / 140.0;
                    base = 16;
                } else {
                    shade = y / 360.0;
                    base = 0;
                }
                const int level = std::clamp(static_cast<int>(shade * 15 + Bayer(x, y) + 0.5), 0, 15);
                frame.Indices[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(base + level);
            }
        input.Frames.push_back(std::move(frame));
    }
    Encode(input);
    return input;
}

BenchInput MakeDitheredTwoColours() {
    const int w = 1600, h = 1200;
    BenchInput input{"dithered 1-bit", w, h, 1, {}, {}};
    BenchFrame frame{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    // Floyd-Steinberg over smooth shapes: the error spreads right and down.
    std::vector<double> error(static_cast<std::size_t>(w + 2) * 2, 0.0);
    for (int y = 0; y < h; ++y) {
        double* current = error.data() + static_cast<std::size_t>(y & 1) * (w + 2) + 1;
        double* next = error.data() + static_cast<std::size_t>((y + 1) & 1) * (w + 2) + 1;
        // The next row still holds the error of two rows above, so it is cleared before this row
        // spreads into it.
        std::fill(next - 1, next + w + 1, 0.0);
        for (int x = 0; x < w; ++x) {
            const double value = 0.5 + 0.25 * std::sin(x * 0.006 + std::cos(y * 0.004) * 3) +
                                 0.25 * std::cos(std::hypot(x - 800.0, y - 600.0) * 0.02);
            const double wanted = value + current[x];
            // E.g. wanted 0.7 gives bit 1 and e = -0.3, so the right neighbour receives -0.13125.
            const std::uint8_t bit = wanted >= 0.5 ? 1 : 0;
            const double e = wanted - bit;
            current[x + 1] += e * 7 / 16;
            next[x - 1] += e * 3 / 16;
            next[x] += e * 5 / 16;
            next[x + 1] += e / 16;
            frame.Indices[static_cast<std::size_t>(y) * w + x] = bit;
        }
    }
    input.Frames.push_back(std::move(frame));
    Encode(input);
    return input;
}

BenchInput MakeTextTwoColours() {
    const int w = 1600, h = 1200;
    BenchInput input{"text 1-bit", w, h, 1, {}, {}};
    Random random(1200);
    // 64 glyphs of 7 x 9 pixels in cells of 9 x 14, lines of varying length, margins.
    std::vector<std::uint64_t> glyphs(64);
    // The mask keeps bits 0 to 62, one per pixel of a 7 x 9 glyph at bit gy * 7 + gx.
    for (auto& g : glyphs) g = (std::uint64_t(random.Next()) << 32 | random.Next()) & ((std::uint64_t(1) << 63) - 1);
    // Paper is index 1 and ink index 0.
    BenchFrame frame{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 1)};
    for (int line = 0; 80 + line * 14 + 9 <= h - 80; ++line) {
        const int length = 60 + static_cast<int>(random.Next() % 100);
        // At most 155 cells fit between the 100-pixel margins, so lengths of 60 to 159 are cut at
        // 155.
        for (int c = 0; c < length && 100 + c * 9 + 7 <= w - 100; ++c) {
            if (random.Next() % 6 == 0) continue; // a space
            const std::uint64_t glyph = glyphs[random.Next() % glyphs.size()];
            for (int gy = 0; gy < 9; ++gy)
                for (int gx = 0; gx < 7; ++gx)
                    if ((glyph >> (gy * 7 + gx)) & 1)
                        frame.Indices[static_cast<std::size_t>(80 + line * 14 + gy) * w + 100 + c * 9 + gx] = 0;
        }
    }
    input.Frames.push_back(std::move(frame));
    Encode(input);
    return input;
}

BenchInput MakeSixteenColourPhoto() {
    const int w = 1920, h = 1080;
    BenchInput input{"photo 4-bit", w, h, 4, {}, {}};
    Random random(16);
    BenchFrame frame{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    // Two levels of red and green, four of blue, ordered dither plus grain.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = 0.5 + 0.5 * std::sin(x * 0.003 + std::cos(y * 0.004) * 2);
            const double g = 0.5 + 0.5 * std::sin(y * 0.006 + x * 0.002);
            const double b = 0.5 + 0.5 * std::cos((x - y) * 0.003);
            const double d = Bayer(x, y) + (random.Next() % 100) / 400.0 - 0.125;
            auto level = [&](double v, int top) { return std::clamp(static_cast<int>(v * top + d + 0.5), 0, top); };
            // Red and green take 2 levels and blue 4, so r * 8 + g * 4 + b ranges 0 to 15 and fits
            // the 16-entry table.
            frame.Indices[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(level(r, 1) * 8 + level(g, 1) * 4 + level(b, 3));
        }
    input.Frames.push_back(std::move(frame));
    Encode(input);
    return input;
}

// See SpriteAnimation.
std::vector<std::uint8_t> MakeSprites() {
    constexpr int SpriteWidth = 200, SpriteHeight = 150;
    std::vector<std::uint8_t> out;
    Random random(7);
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    int error = 0;
    GifFileType* file = EGifOpen(&out, GiflibWriteToVector, &error);
    if (!file) throw std::runtime_error(GifErrorString(error));
    // Selects GIF89a, which the graphics control extensions below need.
    EGifSetGifVersion(file, true);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    bool ok = EGifPutScreenDesc(file, ScreenWidth, ScreenHeight, 8, 0, map) == GIF_OK;
    std::vector<GifPixelType> row(ScreenWidth);
    for (int f = 0; ok && f < FrameCount; ++f) {
        // Every 50th frame, starting with the first, is an opaque full-screen frame; the rest are
        // 200 x 150 sprites.
        const bool full = f % 50 == 0;
        const int w = full ? ScreenWidth : SpriteWidth, h = full ? ScreenHeight : SpriteHeight;
        // The modulo keeps each sprite inside the screen, e.g. frame 1 sits at 37, 23.
        const int left = full ? 0 : (f * 37) % (ScreenWidth - w), top = full ? 0 : (f * 23) % (ScreenHeight - h);
        GraphicsControlBlock control{};
        // Sprite disposal cycles by frame: 3 (restore previous) when f % 10 is 9, otherwise 2
        // (restore background) for odd f and 1 (leave in place) for even f, e.g. f = 3 gives 2, f
        // = 4 gives 1.
        control.DisposalMode = full ? 1 : (f % 10 == 9 ? 3 : 1 + f % 2);
        control.DelayTime = SpriteDelayCs;
        // Index 0 is transparent in sprites; -1 marks full frames as having no transparent colour.
        control.TransparentColor = full ? -1 : 0;
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        ok = EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK &&
             EGifPutImageDesc(file, left, top, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Smooth bands with a round transparent hole, plus some noise.
                const int dx = x - w / 2, dy = y - h / 2;
                // The hole has radius h / 4, i.e. 37 pixels for a 150-row sprite.
                const bool hole = !full && dx * dx + dy * dy < (h / 4) * (h / 4);
                // Other pixels are 1 + (0..199) + (0..7), i.e. 1 to 207, never 0, so only the hole
                // is transparent.
                row[static_cast<std::size_t>(x)] =
                    hole ? 0 : GifPixelType(1 + ((x / 8 + y / 8 + f) % 200) + random.Next() % 8);
            }
            ok = EGifPutLine(file, row.data(), w) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    ok = EGifCloseFile(file, &error) == GIF_OK && ok;
    if (!ok) throw std::runtime_error("giflib could not write the benchmark input");
    return out;
}

} // namespace

// Widens before multiplying, so the per-frame product is an int64 multiplication.
std::int64_t BenchInput::Pixels() const {
    std::int64_t pixels = 0;
    for (const BenchFrame& frame : Frames) pixels += std::int64_t(frame.Width) * frame.Height;
    return pixels;
}

// Rounds the table depth up to a bitmap depth: 1 stays 1, 2 to 4 become 4, 5 to 8 become 8.
int BenchInput::BitmapBits() const { return ColorBits == 1 ? 1 : ColorBits <= 4 ? 4 : 8; }

// The static builds the input on the first call only; later calls return the same object.
const BenchInput& NoisyAnimation() {
    static const BenchInput input = MakeNoisy();
    return input;
}

const BenchInput& PhotoFrame() {
    static const BenchInput input = MakePhoto();
    return input;
}

const BenchInput& ScreencastAnimation() {
    static const BenchInput input = MakeScreencast();
    return input;
}

const BenchInput& ThirtyTwoColourAnimation() {
    static const BenchInput input = MakeThirtyTwoColours();
    return input;
}

const BenchInput& DitheredTwoColourFrame() {
    static const BenchInput input = MakeDitheredTwoColours();
    return input;
}

const BenchInput& TextTwoColourFrame() {
    static const BenchInput input = MakeTextTwoColours();
    return input;
}

const BenchInput& SixteenColourPhotoFrame() {
    static const BenchInput input = MakeSixteenColourPhoto();
    return input;
}

const std::vector<std::uint8_t>& SpriteAnimation() {
    static const std::vector<std::uint8_t> bytes = MakeSprites();
    return bytes;
}

} // namespace vv::bench
