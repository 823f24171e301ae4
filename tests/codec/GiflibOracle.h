#pragma once
// giflib as an independent reader of what we write: the whole file is slurped
// into plain structures that tests compare with the model.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vv::test {

struct GiflibColor {
    std::uint8_t Red = 0, Green = 0, Blue = 0;
    friend bool operator==(const GiflibColor&, const GiflibColor&) = default;
};

struct GiflibFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    std::vector<GiflibColor> LocalColors; // empty without a local table
    std::vector<std::uint8_t> Indices;    // Width x Height, top row first, de-interlaced
    bool HasControl = false;
    int DelayHundredths = 0;
    int Disposal = 0;
    int TransparentIndex = -1;
    std::vector<std::string> Comments; // one string per comment extension
};

struct GiflibImage {
    std::string Version; // "87a" or "89a"
    int ScreenWidth = 0, ScreenHeight = 0;
    int BackgroundIndex = 0;
    std::vector<GiflibColor> GlobalColors;
    std::optional<int> LoopCount; // from a NETSCAPE2.0 block
    std::vector<GiflibFrame> Frames;
    std::vector<std::string> TrailingComments;
};

// Reads a GIF file image; fails the calling test (and returns nullopt) when
// giflib refuses it.
std::optional<GiflibImage> ReadWithGiflib(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// A minimal GIF around one frame's table-based image data (code size byte,
// sub-blocks, terminator) with a global table of 2^bits grays.
std::vector<std::uint8_t> WrapImageData(int width, int height, int bits, bool interlaced,
                                        const std::vector<std::uint8_t>& imageData);

} // namespace vv::test
