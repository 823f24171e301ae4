// The colour bench's pictures and its two measures.
#include "ColourPictures.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vv::bench {

namespace {

constexpr int W = PictureWidth, H = PictureHeight;
std::size_t Stride() { return (3 * std::size_t(W) + 3) & ~std::size_t(3); }

// Rounds to the nearest integer, then clamps. For example, -3.2 becomes 0 and 254.6 becomes 255.
std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void Put(TPicture24& bits, int x, int yFromTop, double r, double g, double b) {
    // yFromTop is counted from the top, while the buffer stores rows bottom-up. Row 0 therefore
    // lands in the last row of the buffer.
    std::uint8_t* p = bits.data() + std::size_t(H - 1 - yFromTop) * Stride() + 3 * std::size_t(x);
    p[0] = Channel(b);
    p[1] = Channel(g);
    p[2] = Channel(r);
}

// Coverage of a pixel by a rounded rectangle, antialiased over one pixel.
double RoundedCoverage(int x, int y, double left, double top, double right, double bottom, double radius) {
    // These clamps find the point of the rectangle, shrunk by radius, that is nearest the pixel
    // centre. The distance to that point minus radius is the signed distance to the rounded edge.
    // Coverage 0.5 - distance is 0.5 on the edge, 1 half a pixel inside and 0 half a pixel
    // outside; a centre 0.25 outside gives 0.25.
    const double cx = std::clamp(x + 0.5, left + radius, right - radius);
    const double cy = std::clamp(y + 0.5, top + radius, bottom - radius);
    const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius;
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

struct TRgb {
    double R, G, B;
};
TRgb Mix(TRgb a, TRgb b, double t) { return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t}; }

// Text-like marks: short dark strokes in lines, seeded per area.
bool TextMark(int x, int y, int left, int top, std::uint32_t seed) {
    // Each line is 18 rows high and each glyph cell 9 columns wide. Only rows 4 to 13 of a line
    // carry marks, which leaves gaps between lines.
    const int line = (y - top) / 18, inLine = (y - top) % 18;
    if (inLine < 4 || inLine > 13) return false;
    const int glyph = (x - left) / 9;
    // Hashing the seed with the line and glyph numbers gives each cell a fixed pattern: the same
    // cell always looks alike, and another seed gives other text.
    std::uint32_t h = seed ^ std::uint32_t(line * 7919 + glyph * 104729);
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    h ^= h >> 15;
    // About one cell in eight (low three bits zero) is left blank as a word gap.
    if ((h & 7) == 0) return false; // a space
    const int gx = (x - left) % 9, gy = inLine - 4;
    // A hash bit chosen by column plus row mod 5 sets each mark pixel. Columns 6 to 8 of a cell
    // stay blank, separating glyphs.
    return gx < 6 && ((h >> (gx + gy % 5)) & 1);
}

TPicture24 MakePhotoLike() {
    TPicture24 bits(Stride() * H);
    // The fixed seed makes the noise, and so the picture, the same on every run. The noise is
    // drawn per channel in blue, green, red order per pixel, so reordering the loops or the writes
    // would change the picture.
    std::mt19937 random(20261215);
    std::normal_distribution<double> noise(0.0, 3.0);
    struct TDisc {
        double X, Y, Radius, R, G, B;
    };
    const TDisc discs[] = {{400, 300, 220, 230, 180, 60},
                           {1300, 700, 320, 40, 120, 60},
                           {900, 200, 150, 200, 40, 50},
                           {1600, 250, 180, 90, 90, 200}};
    for (int y = 0; y < H; ++y) {
        // Here y is the buffer row directly (bottom-up), not the row from the top as in Put.
        std::uint8_t* p = bits.data() + y * Stride();
        for (int x = 0; x < W; ++x, p += 3) {
            double r = 60 + 120.0 * y / H, g = 110 + 80.0 * y / H, b = 200 - 60.0 * x / W;
            for (const TDisc& d : discs) {
                const double distance = std::hypot(x - d.X, y - d.Y) / d.Radius;
                // Weight is 1 within half a radius of the centre and falls linearly to 0 at 1.5
                // radii; at exactly one radius it is 0.5. Discs blend in list order, so later
                // discs cover earlier ones.
                const double weight = std::clamp(1.5 - distance, 0.0, 1.0);
                r += weight * (d.R - r);
                g += weight * (d.G - g);
                b += weight * (d.B - b);
            }
            auto channel = [&](double v) {
                // The noise is added before the clamp, and the cast then truncates rather than
                // rounds.
                return static_cast<std::uint8_t>(std::clamp(v + noise(random), 0.0, 255.0));
            };
            p[0] = channel(b);
            p[1] = channel(g);
            p[2] = channel(r);
        }
    }
    return bits;
}

TPicture24 MakeScreenshot() {
    TPicture24 bits(Stride() * H);
    struct TWindow {
        int Left, Top, Right, Bottom;
        TRgb Face;
        std::uint32_t Seed;
    };
    const TWindow windows[] = {{120, 90, 1020, 760, {250, 250, 250}, 1},
                               {760, 300, 1700, 940, {243, 243, 246}, 2},
                               {1400, 120, 1850, 520, {40, 44, 52}, 3}};
    const TRgb title = {53, 132, 228}, text = {30, 30, 30}, lightText = {220, 220, 220}, panel = {36, 36, 36};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Wallpaper: a diagonal gradient from deep blue to orange with a soft glow.
            const double t = (x + 0.8 * y) / (W + 0.8 * H);
            // A Gaussian glow with sigma 380 pixels, centred at x 1300 and y 380 from the top.
            const double glow = std::exp(-(std::pow(x - 1300.0, 2) + std::pow(y - 380.0, 2)) / (2 * 380.0 * 380.0));
            TRgb c =
                Mix(Mix({20, 40, 110}, {120, 60, 140}, std::min(1.0, 2 * t)), {240, 150, 70}, std::max(0.0, 2 * t - 1));
            c = Mix(c, {255, 230, 200}, 0.5 * glow);
            // Each window overwrites c, so later windows in the list paint over earlier ones where
            // they overlap.
            for (const TWindow& w : windows) {
                if (x < w.Left || x >= w.Right || y < w.Top || y >= w.Bottom) continue;
                const bool inTitle = y < w.Top + 32;
                c = inTitle ? title : w.Face;
                // Dark faces (red below 128) get light ink, and light faces get dark ink.
                const TRgb ink = w.Face.R < 128 ? lightText : text;
                if (!inTitle && TextMark(x, y, w.Left + 16, w.Top + 48, w.Seed)) c = ink;
                // The +4 shift moves the marked rows to title rows 0 to 9 and 18 to 27.
                if (inTitle && TextMark(x, y + 4, w.Left + 16, w.Top, w.Seed + 10)) c = {255, 255, 255};
            }
            // Painted last, so the bottom 40 rows are panel colour over windows and wallpaper.
            if (y >= H - 40) c = panel;
            Put(bits, x, y, c.R, c.G, c.B);
        }
    }
    return bits;
}

TPicture24 MakeFlatUi() {
    TPicture24 bits(Stride() * H);
    const TRgb background = {245, 246, 248}, sidebar = {32, 41, 64}, card = {255, 255, 255};
    const TRgb accents[] = {{0, 120, 212}, {16, 137, 62}, {209, 52, 56}, {255, 185, 0}};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            TRgb c = x < 280 ? sidebar : background;
            if (x < 280 && TextMark(x, y, 24, 100, 7)) c = {200, 205, 220};
            // Six cards form a 3 by 2 grid, 520 apart across and 460 apart down. Accents cycle
            // through four, so cards 4 and 5 reuse the first two.
            for (int k = 0; k < 6; ++k) {
                const double left = 340 + (k % 3) * 520, top = 120 + (k / 3) * 460;
                const double cover = RoundedCoverage(x, y, left, top, left + 480, top + 420, 14);
                // Mixing by cover below antialiases the card's rounded edge over the background.
                if (cover <= 0) continue;
                TRgb inner = card;
                const TRgb accent = accents[k % 4];
                const double button = RoundedCoverage(x, y, left + 24, top + 340, left + 200, top + 388, 24);
                // The button is mixed in by its own coverage, so its edge is antialiased too. Text
                // marks then overwrite inside the card, button included.
                inner = Mix(inner, accent, button);
                if (TextMark(x, y, int(left) + 24, int(top) + 40, 20 + k)) inner = {50, 50, 50};
                c = Mix(c, inner, cover);
            }
            Put(bits, x, y, c.R, c.G, c.B);
        }
    }
    return bits;
}

TPicture24 MakeSmoothGradient() {
    TPicture24 bits(Stride() * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // u and v reach exactly 0 and 1 at the edges. The bottom-right pixel (u = v = 1) gets
            // red 255, green 210 and blue 40.
            const double u = double(x) / (W - 1), v = double(y) / (H - 1);
            Put(bits, x, y, 255 * u, 60 + 150 * v, 200 - 160 * u * v);
        }
    return bits;
}

TPicture24 MakePosterized(const TPicture24& photo) {
    TPicture24 bits = photo;
    auto cut = [](std::uint8_t v, int levels) {
        // The integer division picks a level from 0 to levels - 1, which is then spread over 0 to
        // 255. For v = 200 with 13 levels, 2600 / 256 = 10, and 10 * 255 / 12 = 212.
        return static_cast<std::uint8_t>(v * levels / 256 * 255 / (levels - 1));
    };
    for (int y = 0; y < H; ++y) {
        std::uint8_t* p = bits.data() + y * Stride();
        for (int x = 0; x < W; ++x, p += 3) {
            // Blue is cut to 12 levels, and green and red to 13 each.
            p[0] = cut(p[0], 12);
            p[1] = cut(p[1], 13);
            p[2] = cut(p[2], 13);
        }
    }
    return bits;
}

} // namespace

const TPicture24& PhotoLikePicture() {
    // Built once, on the first call; C++ makes this initialization thread-safe. Later calls return
    // the same buffer.
    static const TPicture24 picture = MakePhotoLike();
    return picture;
}
const TPicture24& ScreenshotPicture() {
    static const TPicture24 picture = MakeScreenshot();
    return picture;
}
const TPicture24& FlatUiPicture() {
    static const TPicture24 picture = MakeFlatUi();
    return picture;
}
const TPicture24& SmoothGradientPicture() {
    static const TPicture24 picture = MakeSmoothGradient();
    return picture;
}
const TPicture24& PosterizedPicture() {
    // Calling this also builds the photo-like picture if it has not been built yet.
    static const TPicture24 picture = MakePosterized(PhotoLikePicture());
    return picture;
}

namespace {

std::vector<double> Blurred(const TPicture24& picture, double sigma) {
    // The kernel reaches 3 sigma each side: sigma 2 gives radius 6 and 13 taps. The taps are then
    // normalized to sum to 1.
    const int radius = int(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * std::size_t(radius) + 1);
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[std::size_t(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& k : kernel) k /= total;
    std::vector<double> across(3 * std::size_t(W) * H), both(across.size());
    auto at = [](int x, int y) { return 3 * (std::size_t(y) * W + std::size_t(x)); };
    // The horizontal pass reads the padded buffer, repeating edge pixels, and writes packed
    // doubles without padding. The vertical pass then blurs those doubles. Rows stay bottom-up,
    // alike for both pictures compared.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += kernel[std::size_t(i + radius)] *
                           picture[std::size_t(y) * Stride() + 3 * std::size_t(std::clamp(x + i, 0, W - 1)) +
                                   std::size_t(c)];
                across[at(x, y) + std::size_t(c)] = sum;
            }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum +=
                        kernel[std::size_t(i + radius)] * across[at(x, std::clamp(y + i, 0, H - 1)) + std::size_t(c)];
                both[at(x, y) + std::size_t(c)] = sum;
            }
    return both;
}

double PsnrOfSquares(double squares) {
    // The mean is taken over the three channels of every pixel. Identical pictures give 99 dB
    // instead of an infinite ratio.
    const double mse = squares / (3.0 * W * H);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

double BlurredPsnr(const TPicture24& a, const TPicture24& b, double sigma) {
    const std::vector<double> p = Blurred(a, sigma), q = Blurred(b, sigma);
    double squares = 0;
    // The blurred values are compared unrounded, so differences smaller than one level still
    // count.
    for (std::size_t i = 0; i < p.size(); ++i) squares += (p[i] - q[i]) * (p[i] - q[i]);
    return PsnrOfSquares(squares);
}

double Psnr(const TPicture24& a, const TPicture24& b) {
    double squares = 0;
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* p = a.data() + std::size_t(y) * Stride();
        const std::uint8_t* q = b.data() + std::size_t(y) * Stride();
        // Each row covers only its 3 * W pixel bytes and skips the padding. The bytes promote to
        // int, so negative differences square correctly.
        for (int i = 0; i < 3 * W; ++i) squares += double(p[i] - q[i]) * double(p[i] - q[i]);
    }
    return PsnrOfSquares(squares);
}

} // namespace vv::bench
