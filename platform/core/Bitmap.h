#pragma once
// TBitmap: a device-independent bitmap of 1, 4, 8, 24 or 32 bits per pixel.
// Rows are kept bottom-up with a stride padded to 4 bytes, exactly as a BMP
// file stores them, so loading and saving BMP images copies rows as they are.
// Indexed pictures stay indexed: long animations keep one byte per pixel.
#include "BulkMemory.h"
#include "Graphics.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vv {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Largest picture the program accepts; bigger ones are refused with a clear
// message before any pixel memory is taken.
constexpr std::int64_t MaxBitmapPixels = std::int64_t(1) << 28;

int BitsOfPixelFormat(TPixelFormat format); // 0 for device, custom
TPixelFormat PixelFormatOfBits(int bits);   // pfCustom for unknown depths
// Row stride in bytes of a DIB row: ((width * bits + 31) div 32) * 4.
inline std::int64_t DibStride(std::int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

class TCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    const char* ClassName() const override { return "TBitmap"; }
    void Assign(const TPersistent* source) override;

    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int width) override { SetSize(width, FHeight); }
    void SetHeight(int height) override { SetSize(FWidth, height); }
    // Resizes, keeping the pixel format (24 bits for a bitmap that has none);
    // the pixels are reset to zero (palette index 0 or black).
    void SetSize(int width, int height);
    // Creates a zeroed picture of the given depth (1, 4, 8, 24 or 32) in one step.
    void Allocate(int width, int height, int bits);
    // As Allocate, but the pixel bytes are left as they come from memory: for
    // a writer that fills every byte of every row (padding included) at once.
    void AllocateForOverwrite(int width, int height, int bits);

    // True when the bitmap holds pixel memory (a handle, in the platform's words).
    bool HandleAllocated() const { return !FPixels.empty(); }
    TPixelFormat PixelFormat() const;
    // Converts the pixels to another depth; indexed targets get the colour
    // choice of ConvertedTo.
    void SetPixelFormat(TPixelFormat format);
    int BitsPerPixel() const { return FBits; }
    int Stride() const { return FStride; }

    // Row y counted from the top of the picture.
    std::uint8_t* ScanLine(int y) { return FPixels.data() + static_cast<std::size_t>(FHeight - 1 - y) * FStride; }
    const std::uint8_t* ScanLine(int y) const {
        return FPixels.data() + static_cast<std::size_t>(FHeight - 1 - y) * FStride;
    }
    // All rows, bottom row first.
    std::uint8_t* Bits() { return FPixels.data(); }
    const std::uint8_t* Bits() const { return FPixels.data(); }
    std::size_t ImageSize() const { return FPixels.size(); }

    const TPaletteEntries* Palette() const override { return FBits <= 8 && FBits > 0 ? &FPalette : nullptr; }
    TPaletteEntries& PaletteEntries() { return FPalette; }
    void SetPalette(const TPaletteEntries& palette) { FPalette = palette; }

    bool Monochrome() const { return FMonochrome; }
    void SetMonochrome(bool value) { FMonochrome = value; }

    // Pixels per metre as a BMP header records them; 0 when unknown.
    int XPelsPerMeter = 0;
    int YPelsPerMeter = 0;

    // Colour of a pixel (indexed pixels resolved through the palette).
    TColor Pixel(int x, int y) const;
    // Palette index of a pixel of an indexed bitmap (1, 4 or 8 bits per pixel).
    int PixelIndex(int x, int y) const {
        const std::uint8_t* row = ScanLine(y);
        const int perByte = 8 / FBits;
        const int shift = FBits * (perByte - 1 - x % perByte);
        return (row[x / perByte] >> shift) & ((1 << FBits) - 1);
    }
    // Sets a pixel; an indexed bitmap takes the nearest palette entry.
    void SetPixel(int x, int y, TColor color);
    // Index of the palette entry nearest to color by RGB distance (first on ties).
    int NearestPaletteIndex(TColor color) const;

    // The transparent colour: the set one, or the bottom-left pixel's colour
    // while none is set (clDefault).
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color) { FTransparentColor = color; }

    // A new bitmap holding this picture at another depth (1, 4, 8, 24, 32).
    // 1 bit: black and white; 4 bits: the 16 standard colours; 8 bits: the
    // own palette when this bitmap has at most 8 bits, else a 6x6x6 cube and
    // grays; every other pixel takes the nearest entry by RGB distance.
    std::unique_ptr<TBitmap> ConvertedTo(int bits) const;

    // BMP file images (file header, info header, colour table, rows).
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    void Draw(TCanvas& canvas, const TRect& rect) const override;
    TCanvas& Canvas();

private:
    int FWidth = 0;
    int FHeight = 0;
    int FBits = 0;
    int FStride = 0;
    std::vector<std::uint8_t, TBulkAllocator<std::uint8_t>> FPixels;
    TPaletteEntries FPalette;
    bool FMonochrome = false;
    TColor FTransparentColor = clDefault;
    std::unique_ptr<TCanvas> FCanvas;

    void AllocatePixels(int width, int height, int bits, bool cleared);

    friend void ReadBmpImage(TStream& stream, TBitmap& bitmap);
};

// The 16 standard colours in the order of the 4-bit system palette.
const TPaletteEntries& StandardPalette16();

} // namespace vv
