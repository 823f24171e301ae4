// The driver: picks the target format, takes a 24-bit working copy, runs the
// chosen method over it and hands the result back as a BMP file image.
#include "BestQuality.h"
#include "ColourReduction.h"
#include "DitheredMethods.h"
#include "PixelRows.h"
#include "TransparentEntry.h"

#include "platform/core/BmpImage.h"
#include "platform/core/Exceptions.h"

namespace vv {

// These defaults are only read by ReduceBitmapToColorCount, which takes no method or dithering of
// its own; changing them changes every later call of it.
TColorDepthMethod DefaultColorDepthMethod = TColorDepthMethod::cdFrequencyOfUse;
bool DefaultDithering = false;

namespace colour_detail {

// The pixel count is multiplied in 64 bits so that a size such as 65536 x 65536 cannot overflow
// int before it is compared with MaxBitmapPixels; a zero or negative side fails as well.
void RequirePixels(int width, int height) {
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > MaxBitmapPixels)
        throw EInvalidGraphic(SInvalidBitmap);
}

} // namespace colour_detail

namespace {

// The header keeps the source's size and resolution; only the bit depth differs between the ways
// of saving.
TBmpImageHeader HeaderFor(const TBitmap& bitmap, int bits) {
    return TBmpImageHeader{bitmap.Width(), bitmap.Height(), bits, bitmap.XPelsPerMeter, bitmap.YPelsPerMeter, 0};
}

// The source's own bits and palette are written as they are; a bitmap without a palette passes a
// null pointer and a size of 0.
std::unique_ptr<TMemoryStream> SaveUnchanged(const TBitmap& bitmap) {
    const TPaletteEntries* palette = bitmap.Palette();
    return NewBmpImageStream(HeaderFor(bitmap, bitmap.BitsPerPixel()), palette ? palette->data() : nullptr,
                             palette ? palette->size() : 0, bitmap.Bits());
}

// 1 and 4 bits: black and white, or the 16 standard colours, each pixel
// taking the nearest by RGB distance.
std::unique_ptr<TMemoryStream> SaveConverted(const TBitmap& bitmap, int bits) {
    // The 1- and 4-bit palettes come from the converted bitmap, not from any method here, so
    // method and dithering play no part in these depths.
    const auto converted = bitmap.ConvertedTo(bits);
    const TPaletteEntries& palette = converted->PaletteEntries();
    return NewBmpImageStream(HeaderFor(bitmap, bits), palette.data(), palette.size(), converted->Bits());
}

// Runs one of the classic methods over the working buffer; returns the
// colours-important value.
std::uint32_t RunClassicMethod(TColorDepthMethod method, int width, int height, std::uint8_t* bits,
                               TColorTable& table) {
    // The returned value becomes the header's colours-important field, where 0 means that all
    // entries count; only median cut and the two fixed palettes report a count of their own.
    switch (method) {
    case TColorDepthMethod::cdFrequencyOfUse:
        ReduceByFrequency(width, height, bits, table, 255, 255, 255, 256);
        return 0;
    case TColorDepthMethod::cdQuantizing:
        return static_cast<std::uint32_t>(ReduceByMedianCut(width, height, bits, table, 256));
    case TColorDepthMethod::cdTruncate784: ReduceToFixed784(width, height, bits, table); return 224;
    case TColorDepthMethod::cdTruncate666: ReduceToFixed666(width, height, bits, table); return 216;
    case TColorDepthMethod::cdTripel: ReduceToTripelMosaic(width, height, bits, table); return 0;
    case TColorDepthMethod::cdGrayscale: ReduceToGrayscale(width, height, bits, table); return 0;
    // Best quality is answered by RunMethod before this switch is reached, so here it falls
    // through to the throw like any unknown method.
    case TColorDepthMethod::cdBestQuality: break;
    }
    throw ENotImplemented();
}

// Runs the method over the working buffer; returns the colours-important
// value. Best quality leaves room for maxColors colours.
std::uint32_t RunMethod(TColorDepthMethod method, int width, int height, std::uint8_t* bits, TColorTable& table,
                        bool dither, int maxColors = 256) {
    // Best quality dithers by itself and can leave entries free through maxColors, so it skips the
    // dithering wrapper below.
    if (method == TColorDepthMethod::cdBestQuality)
        return static_cast<std::uint32_t>(ReduceToBestQuality(width, height, bits, table, dither, maxColors));
    if (!dither) return RunClassicMethod(method, width, height, bits, table);
    // ReduceDithered is handed a callback that runs the same classic method on a copy with its own
    // table; its result is the colours-important value.
    return colour_detail::ReduceDithered(method, width, height, bits, table,
                                         [&](std::uint8_t* copy, TColorTable& copyTable) {
                                             return RunClassicMethod(method, width, height, copy, copyTable);
                                         });
}

// The method rewrites the 24-bit working copy in place, so after RunMethod the same buffer holds
// 8-bit rows at WorkingStride8, which is what gets written.
std::unique_ptr<TMemoryStream> SaveReducedTo8Bits(const TBitmap& bitmap, TColorDepthMethod method, bool dither) {
    const auto working = bitmap.ConvertedTo(24);
    TColorTable table{};
    TBmpImageHeader header = HeaderFor(bitmap, 8);
    header.ColorsImportant = RunMethod(method, bitmap.Width(), bitmap.Height(), working->Bits(), table, dither);
    return NewBmpImageStream(header, table.data(), table.size(), working->Bits());
}

// 24 bits hold every colour: the working copy is the result, whatever the method.
std::unique_ptr<TMemoryStream> SaveTrueColor(const TBitmap& bitmap) {
    const auto working = bitmap.ConvertedTo(24);
    return NewBmpImageStream(HeaderFor(bitmap, 24), nullptr, 0, working->Bits());
}

} // namespace

std::unique_ptr<TMemoryStream> ReduceBitmapToStream(const TBitmap& bitmap, TPixelFormat pixelFormat,
                                                    TColorDepthMethod method, bool dither) {
    if (!bitmap.HandleAllocated() || bitmap.Empty()) throw EInvalidGraphic(SInvalidBitmap);
    // A picture already in the asked format is given back untouched, except for grayscale: an
    // 8-bit colour picture asked for 8 bits grayscale must still be reduced.
    if (bitmap.PixelFormat() == pixelFormat && method != TColorDepthMethod::cdGrayscale) return SaveUnchanged(bitmap);
    switch (pixelFormat) {
    case TPixelFormat::pf1bit: return SaveConverted(bitmap, 1);
    case TPixelFormat::pf4bit: return SaveConverted(bitmap, 4);
    case TPixelFormat::pf8bit: return SaveReducedTo8Bits(bitmap, method, dither);
    // Every colour fits in 24 bits, so method and dithering are ignored here.
    case TPixelFormat::pf24bit: return SaveTrueColor(bitmap);
    default: throw ENotImplemented();
    }
}

std::unique_ptr<TMemoryStream> ReduceKeyedBitmapTo8Bits(const TBitmap& bitmap, TColorDepthMethod method, TColor key,
                                                        int& keyIndex, bool dither) {
    if (!bitmap.HandleAllocated() || bitmap.Empty()) throw EInvalidGraphic(SInvalidBitmap);
    const auto working = bitmap.ConvertedTo(24);
    const int width = bitmap.Width(), height = bitmap.Height();
    // The key is turned into a plain RGB value first, because TakeOutKeyPixels compares it byte by
    // byte with the pixels.
    key = ColorToRGB(key);
    const std::vector<std::uint8_t> keyed = colour_detail::TakeOutKeyPixels(width, height, working->Bits(), key);
    TColorTable table{};
    // Best quality leaves an entry free for the key.
    RunMethod(method, width, height, working->Bits(), table, dither, 255);
    // With grayscale the key's entry is its gray value, so that the table holds only grays.
    const TColor entryColor = method == TColorDepthMethod::cdGrayscale ? LumaGray(key) : key;
    keyIndex = colour_detail::GiveKeyAnEntry(width, height, working->Bits(), keyed, table, entryColor);
    // Every entry may be in use now.
    return NewBmpImageStream(HeaderFor(bitmap, 8), table.data(), table.size(), working->Bits());
}

std::unique_ptr<TMemoryStream> ReduceBitmapToColorCount(const TBitmap& bitmap, int colorCount) {
    // The smallest depth that holds colorCount colours is picked: 2 gives 1 bit, 3 to 16 give 4
    // bits, 17 to 256 give 8 bits, and 300 gives 24 bits; 0 or a negative count also gives 1 bit.
    const TPixelFormat target = colorCount <= 2     ? TPixelFormat::pf1bit
                                : colorCount <= 16  ? TPixelFormat::pf4bit
                                : colorCount <= 256 ? TPixelFormat::pf8bit
                                                    : TPixelFormat::pf24bit;
    return ReduceBitmapToStream(bitmap, target, DefaultColorDepthMethod, DefaultDithering);
}

} // namespace vv
