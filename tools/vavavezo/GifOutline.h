#pragma once
// Reading a GIF file without its pixels, for the commands that show only its
// structure. The file is read once through a small buffer; the compressed
// data of each frame are passed over and stand-ins of the same shape take
// their place, so memory stays small whatever the size of the file.
#include "codec/GifImage.h"

#include <memory>
#include <string>

namespace vv::tool {

// The model as the codec reads the file, except that frames hold stand-in
// data: it must never be decoded or written. Frames whose data are cut short
// are marked damaged as in a full read.
std::unique_ptr<TGIFImage> LoadGifOutline(const std::string& fileName);

// Damage a frame of an outline shows without decoding: data cut short, or a
// code size out of range.
bool OutlineDamaged(const TGIFFrame& frame);

} // namespace vv::tool
