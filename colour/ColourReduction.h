#pragma once
// Colour reduction: turns a picture of any pixel format into a palettised
// picture of at most 256 colours and hands it over as a BMP file image.
//
// The methods work in place on a 24-bit working buffer: rows bottom-up, each
// row w pixels of blue, green, red padded to a multiple of 4 bytes, rows
// without gaps. They write one palette index per pixel over the same buffer
// with the 8-bit row stride, row by row in increasing memory order, and fill
// a 256-entry colour table. With dithering asked for, the pixels are mapped
// with serpentine Floyd-Steinberg error diffusion.
#include "platform/core/Bitmap.h"
#include "platform/core/Graphics.h"
#include "platform/core/Streams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vv {

// The values are the item indices of the editor's colour-depth combo.
enum class TColorDepthMethod : std::uint8_t {
    cdFrequencyOfUse = 0,
    cdQuantizing = 1,
    cdTruncate784 = 2,
    cdTruncate666 = 3,
    cdTripel = 4,
    cdGrayscale = 5,
    // Beyond the classic five: a palette fitted to the picture's colours.
    cdBestQuality = 6,
};

// The method used for frames encoded from pictures; set by the editor.
extern TColorDepthMethod DefaultColorDepthMethod;
// Whether those frames are dithered; off unless the user turns it on.
extern bool DefaultDithering;

using TColorTable = std::array<TRGBQuad, 256>;

// Converts bitmap to the target format (1, 4, 8 or 24 bits) and returns a new
// stream, positioned at 0, holding a BMP file image. A bitmap already in the
// target format comes back unchanged unless the method is cdGrayscale.
// Fails with EInvalidGraphic "Bitmap image is not valid" for a bitmap without
// pixels and with ENotImplemented for any other target.
std::unique_ptr<TMemoryStream> ReduceBitmapToStream(const TBitmap& bitmap, TPixelFormat pixelFormat,
                                                    TColorDepthMethod method, bool dither = false);

// Reduces to 8 bits a picture whose pixels of colour key are transparent:
// the palette is chosen from the other pixels, and exactly the key pixels get
// an entry of their own (holding the key, or its gray for cdGrayscale) that
// no other pixel maps to; keyIndex receives it.
std::unique_ptr<TMemoryStream> ReduceKeyedBitmapTo8Bits(const TBitmap& bitmap, TColorDepthMethod method, TColor key,
                                                        int& keyIndex, bool dither = false);

// One palette for several pictures (the frames of an animation): the best
// quality choice over the pixels of all of them; Count entries are in use.
struct TSharedPalette {
    TColorTable Table{};
    int Count = 0;
};
TSharedPalette ChooseSharedPalette(const std::vector<const TBitmap*>& pictures);
// The picture as an 8-bit bitmap whose palette is the shared one (all 256
// entries), each pixel the nearest entry, with error diffusion when dither.
std::unique_ptr<TBitmap> MapBitmapToPalette(const TBitmap& bitmap, const TSharedPalette& palette, bool dither);

// The gray (v, v, v) of a colour's own bytes, v = (77 r + 150 g + 29 b) shr 8,
// as cdGrayscale maps pixels.
inline TColor LumaGray(TColor color) {
    const auto v =
        static_cast<std::uint8_t>((77 * GetRValue(color) + 150 * GetGValue(color) + 29 * GetBValue(color)) >> 8);
    return RGB(v, v, v);
}

// Picks the target from a colour count (<= 2: 1 bit, <= 16: 4 bits,
// <= 256: 8 bits, else 24 bits) and converts with DefaultColorDepthMethod
// and DefaultDithering.
std::unique_ptr<TMemoryStream> ReduceBitmapToColorCount(const TBitmap& bitmap, int colorCount);

// Row strides of the working buffer before and after a method has run.
inline std::size_t WorkingStride24(int width) { return static_cast<std::size_t>(DibStride(width, 24)); }
inline std::size_t WorkingStride8(int width) { return static_cast<std::size_t>(DibStride(width, 8)); }

// The most frequent colours (after masking every channel) become the palette
// in order of decreasing pixel count; the others take the nearest of them.
// colorsWanted is clamped to 1..256. The masks are coarsened automatically
// while the picture holds more than 2049 distinct masked colours.
void ReduceByFrequency(int width, int height, std::uint8_t* bits, TColorTable& table, std::uint8_t redMask,
                       std::uint8_t greenMask, std::uint8_t blueMask, int colorsWanted);

// Median cut over a histogram of 4-bit-per-channel cells; maxColors is
// clamped to 1..256. Returns the number of colours made. The padding bytes of
// the 8-bit rows are set to 0.
int ReduceByMedianCut(int width, int height, std::uint8_t* bits, TColorTable& table, int maxColors = 256);

// Fixed palettes: 7 red x 8 green x 4 blue levels (224 colours) and
// 6 x 6 x 6 levels (216 colours); the rest of the table is 128 in all bytes.
void ReduceToFixed784(int width, int height, std::uint8_t* bits, TColorTable& table);
void ReduceToFixed666(int width, int height, std::uint8_t* bits, TColorTable& table);

// Every pixel shows one of its channels on a 64-step ramp, chosen by the
// diagonal (row + column) mod 3: red, green, blue.
void ReduceToTripelMosaic(int width, int height, std::uint8_t* bits, TColorTable& table);

// 256 greys; a pixel's grey is (77 red + 150 green + 29 blue) div 256.
void ReduceToGrayscale(int width, int height, std::uint8_t* bits, TColorTable& table);

} // namespace vv
