#pragma once
// Building GIF streams byte by byte, making GIFs with giflib's encoder, and
// reading a frame's palette indices back, for the codec's reading tests.
#include "codec/GifImage.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vv::test {

using Bytes = std::vector<std::uint8_t>;

// LZW data for the pixels without any compression: a clear code before the
// table would grow, so every code keeps the initial size. Returns the code
// size byte, 255-byte sub-blocks and (unless withEnd is false) the end code
// and the terminator.
Bytes PlainLzw(const std::vector<std::uint8_t>& pixels, int minCodeSize, bool withEnd = true);
// Packs codes of the given widths least significant bit first into sub-blocks
// after the code size byte, then the terminator.
Bytes PackCodes(int minCodeSize, const std::vector<std::pair<unsigned, int>>& codesAndWidths);

// A GIF stream written piece by piece.
class GifBuilder {
public:
    explicit GifBuilder(const char* signature = "GIF89a");
    // Logical screen; a global table of tableBits bits (0 = none) of grays
    // unless colours are given.
    GifBuilder& Screen(int width, int height, int tableBits = 0, int background = 0,
                       std::vector<TGIFTriple> colors = {});
    GifBuilder& Control(std::uint8_t packed, std::uint16_t delay, std::uint8_t transparentIndex);
    GifBuilder& Comment(std::initializer_list<std::string> subBlocks);
    GifBuilder& Application(const std::string& identifier11, const Bytes& firstSubBlock);
    GifBuilder& PlainText();
    // An image block; localBits 0 uses the global table.
    GifBuilder& Image(int left, int top, int width, int height, const Bytes& imageData, int localBits = 0,
                      bool interlaced = false);
    GifBuilder& Raw(std::initializer_list<std::uint8_t> bytes);
    GifBuilder& Raw(const Bytes& bytes);
    GifBuilder& Trailer();
    const Bytes& Data() const { return FBytes; }

private:
    Bytes FBytes;
};

// Loads bytes through LoadFromStream.
void LoadBytes(TGIFImage& image, const Bytes& bytes);
// The frame's decoded palette indices, one byte each, rows top to bottom.
std::vector<std::uint8_t> FrameIndices(TGIFFrame& frame);

// One frame for MakeWithGiflib.
struct GiflibFrameSpec {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    int LocalBits = 0;                 // 0: uses the global table
    std::vector<std::uint8_t> Indices; // Width x Height, top row first
};
// A GIF written by giflib's EGif API with a global table of globalBits bits.
Bytes MakeWithGiflib(int screenWidth, int screenHeight, int globalBits, const std::vector<GiflibFrameSpec>& frames);

Bytes ReadFile(const std::string& path);

} // namespace vv::test
