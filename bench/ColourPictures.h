#pragma once
// Deterministic 1920 x 1080 pictures for the colour bench, as 24-bit working
// buffers (rows bottom-up, blue, green, red, rows padded to 4 bytes).
#include <cstdint>
#include <vector>

namespace vv::bench {

constexpr int PictureWidth = 1920;
constexpr int PictureHeight = 1080;

using TPicture24 = std::vector<std::uint8_t>;

// Sky-like gradients, a few soft discs and sensor noise.
const TPicture24& PhotoLikePicture();
// A desktop: a wallpaper gradient, windows of flat colours with text-like
// marks and a panel.
const TPicture24& ScreenshotPicture();
// A flat user interface: flat areas, antialiased rounded buttons and text.
const TPicture24& FlatUiPicture();
// A smooth gradient through several hues, for banding.
const TPicture24& SmoothGradientPicture();
// The photo-like picture cut to 13 x 13 x 12 levels (at most 2049 colours).
const TPicture24& PosterizedPicture();

// PSNR of b against a after both are blurred by a Gaussian of the given
// sigma (edges repeated), kept unrounded.
double BlurredPsnr(const TPicture24& a, const TPicture24& b, double sigma);
// Peak signal-to-noise ratio in dB over the three channels.
double Psnr(const TPicture24& a, const TPicture24& b);

} // namespace vv::bench
