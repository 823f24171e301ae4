#pragma once
// Reading a GIF file for the inspecting commands, and the shape of the
// commands that change one.
#include "codec/GifImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vv::tool {

// Loads the file and decodes every frame; failures pass on with the codec's message.
std::unique_ptr<TGIFImage> LoadDecodedGif(const std::string& fileName);
// The frame's palette indices, one byte per pixel, rows top to bottom.
std::vector<std::uint8_t> FrameIndices(TGIFFrame& frame);
// "r g b", or "none" for clNone.
std::string ColorText(TColor color);
// The commands NAME IN.gif OUT.gif: loads IN decoded, changes it and writes
// OUT; a wrong command line prints the usage and gives status 2.
int ChangeGifFile(const std::vector<std::string>& args, const char* name, void (*change)(TGIFImage& image));

} // namespace vv::tool
