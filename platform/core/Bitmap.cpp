/*
 * Holds a bitmap as rows of packed pixels of 1, 4, 8, 24 or 32 bits, each row FStride bytes long,
 * with a palette for the depths up to 8. AllocatePixels sets the size, depth, stride and buffer
 * together, and every reader finds rows through ScanLine using that stride. Pixel and SetPixel
 * translate between colors and packed bits, and palette depths go through the nearest palette
 * entry. ConvertedTo builds a copy at another depth from these, and SetPixelFormat takes over its
 * buffers.
 */
#include "Bitmap.h"

#include "Canvas.h"
#include "Exceptions.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vv {

// Formats with no stored depth, such as pfDevice and pfCustom, give 0, which SetPixelFormat treats
// as no change.
int BitsOfPixelFormat(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit: return 15;
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    default: return 0;
    }
}

// 0 maps back to pfDevice and any unlisted count to pfCustom.
TPixelFormat PixelFormatOfBits(int bits) {
    switch (bits) {
    case 0: return TPixelFormat::pfDevice;
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 15: return TPixelFormat::pf15bit;
    case 16: return TPixelFormat::pf16bit;
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pfCustom;
    }
}

// Built once on the first call; these 16 colors, in this order, become the palette of
// ConvertedTo's 4-bit results.
const TPaletteEntries& StandardPalette16() {
    static const TPaletteEntries palette = [] {
        const TColor colors[16] = {clBlack,  clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clGray,
                                   clSilver, clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
        TPaletteEntries entries;
        for (TColor c : colors) entries.push_back(ColorToQuad(c));
        return entries;
    }();
    return palette;
}

// The canvas exists from the start, so that threads drawing the bitmap can
// take its lock without racing to create it.
TBitmap::TBitmap() : FCanvas(std::make_unique<TCanvas>(*this)) {}
TBitmap::~TBitmap() = default;

void TBitmap::Allocate(int width, int height, int bits) { AllocatePixels(width, height, bits, true); }

void TBitmap::AllocateForOverwrite(int width, int height, int bits) { AllocatePixels(width, height, bits, false); }

void TBitmap::AllocatePixels(int width, int height, int bits, bool cleared) {
    // The pixel count is taken in 64 bits so that 100000 x 100000 cannot overflow int before it is
    // compared with MaxBitmapPixels.
    if (width < 0 || height < 0) throw EInvalidGraphic(SInvalidBitmap);
    if (std::int64_t(width) * height > MaxBitmapPixels)
        throw EOutOfMemory(Format("Picture of %d x %d pixels is too large", width, height));
    // Only the five stored depths are accepted; 15 and 16 bits are refused here.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) throw EInvalidGraphic(SInvalidBitmap);
    FWidth = width;
    FHeight = height;
    FBits = bits;
    // DibStride gives the row length in bytes for this width and depth, and all row indexing uses
    // FStride.
    FStride = static_cast<int>(DibStride(width, bits));
    const std::size_t size = static_cast<std::size_t>(FStride) * static_cast<std::size_t>(height);
    if (cleared) {
        FPixels.assign(size, 0);
    } else {
        FPixels.clear();
        FPixels.resize(size);
    }
    // Palette depths get exactly 2^bits entries, 16 for 4 bits; deeper formats keep no palette.
    if (bits <= 8)
        FPalette.resize(std::size_t(1) << bits);
    else
        FPalette.clear();
    FMonochrome = false;
}

void TBitmap::SetSize(int width, int height) {
    if (width == FWidth && height == FHeight) return;
    // A bitmap with no depth yet gets 24 bits, and resizing discards the old pixels.
    Allocate(width, height, FBits ? FBits : 24);
    Changed();
}

TPixelFormat TBitmap::PixelFormat() const { return PixelFormatOfBits(FBits); }

void TBitmap::SetPixelFormat(TPixelFormat format) {
    int bits = BitsOfPixelFormat(format);
    // 15 and 16-bit formats are stored as 24 bits; a depth of 0 or the current depth changes
    // nothing.
    if (bits == 15 || bits == 16) bits = 24;
    if (bits == 0 || bits == FBits) return;
    // Without pixels only the depth and stride change, so a later SetSize allocates at the new
    // depth.
    if (Empty()) {
        FBits = bits;
        FStride = static_cast<int>(DibStride(FWidth, bits));
        return;
    }
    // Only the depth-dependent fields are taken from the converted copy; the size, transparency
    // and resolution stay.
    auto converted = ConvertedTo(bits);
    FBits = converted->FBits;
    FStride = converted->FStride;
    FPixels = std::move(converted->FPixels);
    FPalette = std::move(converted->FPalette);
    Changed();
}

TColor TBitmap::Pixel(int x, int y) const {
    // A point outside the bitmap gives clNone rather than failing.
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
    const std::uint8_t* row = ScanLine(y);
    auto paletteColor = [&](unsigned index) {
        return index < FPalette.size() ? QuadToColor(FPalette[index]) : clBlack;
    };
    switch (FBits) {
    // 1-bit rows pack eight pixels per byte with the leftmost in the high bit: x = 10 reads byte
    // 1, bit 5.
    case 1: return paletteColor((row[x >> 3] >> (7 - (x & 7))) & 1);
    // At 4 bits an even x is the high nibble and an odd x the low one; an index past the palette
    // gives black.
    case 4: return paletteColor((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return paletteColor(row[x]);
    // Pixel bytes are in blue, green, red order; the fourth byte of a 32-bit pixel is not read.
    case 24: return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    case 32: return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
    default: return clBlack;
    }
}

// Uses squared RGB distance and keeps the first minimum; an exact match stops the search, and an
// empty palette gives 0.
int TBitmap::NearestPaletteIndex(TColor color) const {
    color = ColorToRGB(color);
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < FPalette.size(); ++i) {
        long dr = long(FPalette[i].Red) - GetRValue(color);
        long dg = long(FPalette[i].Green) - GetGValue(color);
        long db = long(FPalette[i].Blue) - GetBValue(color);
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
            if (distance == 0) break;
        }
    }
    return best;
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    color = ColorToRGB(color);
    std::uint8_t* row = ScanLine(y);
    switch (FBits) {
    case 1: {
        unsigned bit = 7 - (x & 7);
        // The target bit is cleared, then set from the nearest palette index.
        row[x >> 3] = std::uint8_t((row[x >> 3] & ~(1u << bit)) | ((NearestPaletteIndex(color) & 1u) << bit));
        break;
    }
    case 4: {
        unsigned shift = (x & 1) ? 0 : 4;
        row[x >> 1] = std::uint8_t((row[x >> 1] & ~(15u << shift)) | ((NearestPaletteIndex(color) & 15u) << shift));
        break;
    }
    case 8: row[x] = static_cast<std::uint8_t>(NearestPaletteIndex(color)); break;
    case 24:
    case 32: {
        // A 32-bit pixel's fourth byte is left unchanged.
        std::uint8_t* p = row + x * (FBits / 8);
        p[0] = GetBValue(color);
        p[1] = GetGValue(color);
        p[2] = GetRValue(color);
        break;
    }
    default: break;
    }
}

TColor TBitmap::TransparentColor() const {
    // An explicit color wins; otherwise the pixel in column 0 of row FHeight - 1 is used.
    if (FTransparentColor != clDefault) return FTransparentColor;
    if (Empty()) return clDefault;
    return Pixel(0, FHeight - 1);
}

namespace {
// A 6 x 6 x 6 cube in steps of 51 gives 216 entries, then 40 grays from 8 to 242 in steps of 6
// bring the total to 256.
TPaletteEntries CubePalette() {
    TPaletteEntries palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(TRGBQuad{std::uint8_t(b * 51), std::uint8_t(g * 51), std::uint8_t(r * 51), 0});
    for (int i = 0; palette.size() < 256; ++i) {
        std::uint8_t v = std::uint8_t(8 + i * 6);
        palette.push_back(TRGBQuad{v, v, v, 0});
    }
    return palette;
}
} // namespace

std::unique_ptr<TBitmap> TBitmap::ConvertedTo(int bits) const {
    auto result = std::make_unique<TBitmap>();
    result->XPelsPerMeter = XPelsPerMeter;
    result->YPelsPerMeter = YPelsPerMeter;
    if (bits == FBits && HandleAllocated()) {
        // Same depth, same row layout: one copy of the rows and the palette.
        result->FWidth = FWidth;
        result->FHeight = FHeight;
        result->FBits = FBits;
        result->FStride = FStride;
        result->FPixels = FPixels;
        result->FPalette = FPalette;
        return result;
    }
    // Otherwise a fresh zeroed bitmap at the target depth is filled by one of the paths below.
    result->Allocate(FWidth, FHeight, bits);
    if (bits == 1)
        result->FPalette = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
    else if (bits == 4)
        result->FPalette = StandardPalette16();
    else if (bits == 8) {
        // A palette source keeps its palette, padded to 256 entries, so its indices copy across
        // unchanged.
        if (FBits > 0 && FBits <= 8) {
            result->FPalette = FPalette;
            result->FPalette.resize(256);
        } else {
            result->FPalette = CubePalette();
        }
    }
    // Indices are widened to one byte each, so a 4-bit pixel with index 9 becomes byte 9.
    if (bits == 8 && FBits > 0 && FBits <= 8) {
        for (int y = 0; y < FHeight; ++y) {
            const std::uint8_t* src = ScanLine(y);
            std::uint8_t* dst = result->ScanLine(y);
            for (int x = 0; x < FWidth; ++x)
                dst[x] = FBits == 8   ? src[x]
                         : FBits == 4 ? std::uint8_t((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15)
                                      : std::uint8_t((src[x >> 3] >> (7 - (x & 7))) & 1);
        }
        return result;
    }
    if (bits >= 24) {
        int step = bits / 8;
        for (int y = 0; y < FHeight; ++y) {
            std::uint8_t* dst = result->ScanLine(y);
            // Between deep formats only the three color bytes are copied; a 32-bit target's fourth
            // byte stays zero from Allocate.
            if (FBits >= 24) {
                const std::uint8_t* src = ScanLine(y);
                int srcStep = FBits / 8;
                for (int x = 0; x < FWidth; ++x) {
                    std::memcpy(dst + x * step, src + x * srcStep, 3);
                }
            } else {
                for (int x = 0; x < FWidth; ++x) {
                    TColor c = Pixel(x, y);
                    dst[x * step] = GetBValue(c);
                    dst[x * step + 1] = GetGValue(c);
                    dst[x * step + 2] = GetRValue(c);
                }
            }
        }
        return result;
    }
    // The remaining cases, such as conversion to 1 or 4 bits or from 24 bits to 8, map each color
    // to the nearest entry of the new palette.
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) result->SetPixel(x, y, Pixel(x, y));
    return result;
}

void TBitmap::Assign(const TPersistent* source) {
    auto* bitmap = dynamic_cast<const TBitmap*>(source);
    if (!bitmap) {
        TGraphic::Assign(source);
        return;
    }
    if (bitmap == this) return;
    FWidth = bitmap->FWidth;
    FHeight = bitmap->FHeight;
    FBits = bitmap->FBits;
    FStride = bitmap->FStride;
    FPixels = bitmap->FPixels;
    FPalette = bitmap->FPalette;
    FMonochrome = bitmap->FMonochrome;
    // Everything except the canvas is copied; the canvas stays bound to this bitmap.
    FTransparentColor = bitmap->FTransparentColor;
    FTransparent = bitmap->FTransparent;
    XPelsPerMeter = bitmap->XPelsPerMeter;
    YPelsPerMeter = bitmap->YPelsPerMeter;
    Changed();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    std::optional<TCanvasLock> lock;
    // The bitmap's own canvas lock is held only when LockedBitmapDraw() is set and there are
    // pixels, so the draw does not overlap other drawing that holds that lock.
    if (LockedBitmapDraw() && !Empty()) lock.emplace(*FCanvas);
    StretchBitmap(canvas.Target(), rect, *this, Transparent(), TransparentColor());
}

TCanvas& TBitmap::Canvas() { return *FCanvas; }

} // namespace vv
