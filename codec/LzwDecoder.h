#pragma once
// Expands a frame's LZW-compressed data into device-independent bitmap rows.
#include "platform/core/Streams.h"

#include <cstdint>

namespace vv {

class TGIFImage;

// The loop that expands the codes: the fastest one that is exact for the
// data, or always the table walk (the reference the faster loop is checked
// against).
enum class TLzwLoop { Fastest, Walking };

// Fills pixels, a buffer of height rows of ((width * bits + 31) div 32) * 4
// bytes stored bottom-up, with the frame's pixel values of 1, 4 or 8 bits,
// following the interlaced row order when asked. Every byte of the buffer is
// written, also when decoding stops or fails early: pixels not stored and the
// row padding become zero, so the buffer need not be cleared beforehand. encoded holds the
// code size byte and the data sub-blocks; codes below the clear code are
// pixel values (kept to the low bits a 1- or 4-bit row holds).
// damaged is cleared, then set when damaged data were accepted. Progress goes
// to sender (none reports nothing); a progress handler may cancel with EAbort.
void DecodeLZW(TMemoryStream& encoded, int width, int height, int bits, bool interlaced, TGIFImage* sender,
               bool& damaged, std::uint8_t* pixels, bool acceptDamaged, TLzwLoop loop = TLzwLoop::Fastest);

} // namespace vv
