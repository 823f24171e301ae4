#pragma once
// A 24-bit working buffer for the reduction methods, filled pixel by pixel
// in memory order (row 0 is the first row in memory, the picture's bottom).
#include "colour/ColourReduction.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace vv::test {

struct TRgb {
    std::uint8_t Red = 0, Green = 0, Blue = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};

inline TRgb RgbOf(const TRGBQuad& q) { return TRgb{q.Red, q.Green, q.Blue}; }

class TWorkingPicture {
public:
    TWorkingPicture(int width, int height)
        : FWidth(width), FHeight(height), FBits(WorkingStride24(width) * height, 0xA5) {}

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    std::uint8_t* Bits() { return FBits.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return FBits; }

    void Set(int x, int row, TRgb c) {
        std::uint8_t* p = &FBits[row * WorkingStride24(FWidth) + 3 * x];
        p[0] = c.Blue;
        p[1] = c.Green;
        p[2] = c.Red;
    }
    TRgb Get(int x, int row) const {
        const std::uint8_t* p = &FBits[row * WorkingStride24(FWidth) + 3 * x];
        return TRgb{p[2], p[1], p[0]};
    }
    // After a method has run: the palette index of a pixel.
    std::uint8_t Index(int x, int row) const { return FBits[row * WorkingStride8(FWidth) + x]; }

    // Pixels in memory order.
    std::vector<TRgb> Pixels() const {
        std::vector<TRgb> pixels;
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x) pixels.push_back(Get(x, y));
        return pixels;
    }
    // Indices in memory order, padding left out.
    std::vector<std::uint8_t> Indices() const {
        std::vector<std::uint8_t> indices;
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x) indices.push_back(Index(x, y));
        return indices;
    }

private:
    int FWidth, FHeight;
    std::vector<std::uint8_t> FBits;
};

// Smooth gradients with a little noise, like a photograph: many colours,
// neighbours alike.
inline TWorkingPicture PhotoLikePicture(int width, int height, unsigned seed) {
    TWorkingPicture picture(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    auto channel = [&](int base) { return static_cast<std::uint8_t>(std::clamp(base + noise(random), 0, 255)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Set(x, y, TRgb{channel(255 * x / width), channel(255 * y / height), channel(128 + (x - y) / 2)});
    return picture;
}

// Independent random colours drawn from a few values per channel.
inline TWorkingPicture RandomPicture(int width, int height, unsigned seed, int valuesPerChannel) {
    TWorkingPicture picture(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, valuesPerChannel - 1);
    auto channel = [&] { return static_cast<std::uint8_t>(value(random) * 255 / std::max(1, valuesPerChannel - 1)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Set(x, y, TRgb{channel(), channel(), channel()});
    return picture;
}

} // namespace vv::test
