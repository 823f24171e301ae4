#pragma once
// Reading a GIF file for the inspecting commands, and the shape of the
// commands that change one.
#include "codec/GifImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vv::tool {

// Loads the file; frames keep their compressed data and decode only when
// their pixels are asked for. Failures pass on with the codec's message.
std::unique_ptr<TGIFImage> LoadGif(const std::string& fileName);
// Loads the file and decodes every frame.
std::unique_ptr<TGIFImage> LoadDecodedGif(const std::string& fileName);
// The frame's palette indices, one byte per pixel, rows top to bottom.
std::vector<std::uint8_t> FrameIndices(TGIFFrame& frame);
// "r g b", or "none" for clNone.
std::string ColorText(TColor color);
// The commands NAME IN.gif OUT.gif: loads IN decoded, changes it and writes
// OUT; a wrong command line prints the usage and gives status 2.
int ChangeGifFile(const std::vector<std::string>& args, const char* name, void (*change)(TGIFImage& image));
// Loads in (frames not decoded), lets change alter it and writes out when
// change gives status 0; returns that status. out is replaced only once the
// whole stream is built, and in is never written.
int RewriteGif(const std::string& in, const std::string& out, const std::function<int(TGIFImage& image)>& change);

} // namespace vv::tool
