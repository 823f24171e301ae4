#pragma once
// TRasterPicture: the common ground of the picture formats that decode a file
// into pixels once (icons, JPEG, PNG, rendered metafiles). It keeps the file's
// bytes (saving writes them back unchanged), the decoded bitmap and, for
// pictures with see-through parts, a mask of the transparent pixels.
#include "Bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vv {

class TRasterPicture : public TGraphic {
public:
    TRasterPicture();
    ~TRasterPicture() override;

    bool Empty() const override { return FImage->Empty(); }
    int Width() const override { return FImage->Width(); }
    int Height() const override { return FImage->Height(); }
    // The size comes from the file; it cannot be changed.
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    // True when at least one pixel is see-through.
    bool Transparent() const override { return !FMask.empty(); }
    const TPaletteEntries* Palette() const override { return FImage->Palette(); }

    // An opaque picture copies its pixels into a TBitmap. A transparent one
    // refuses, so that a frame draws it over its key colour instead.
    void AssignTo(TPersistent* dest) const override;

    // Reads the rest of the stream and decodes it; on failure the picture
    // keeps what it held before.
    void LoadFromStream(TStream& stream) override;
    // Writes the bytes the picture was loaded from.
    void SaveToStream(TStream& stream) override;
    // Stretches the picture into rect, leaving the canvas as it is under the
    // transparent pixels.
    void Draw(TCanvas& canvas, const TRect& rect) const override;

    // The decoded pixels: indexed, 24 or 32 bits (transparent pixels hold
    // whatever the file gave them).
    const TBitmap& Image() const { return *FImage; }
    // Whether the pixel at (x, y), counted from the top, is see-through.
    bool IsTransparentPixel(int x, int y) const;

protected:
    // Decodes the file's bytes into image and mask (one byte per pixel, rows
    // from the top, nonzero for a transparent pixel; left empty when the
    // picture is opaque). Fails with a clear message on a bad file.
    virtual void Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) = 0;

private:
    std::vector<std::uint8_t> FData;
    std::unique_ptr<TBitmap> FImage;
    std::vector<std::uint8_t> FMask;
};

// Reads everything from the stream's position to its end; fails with "Stream
// read error" when the stream yields less than its size promised.
std::vector<std::uint8_t> ReadRemainingBytes(TStream& stream);

// Keeps only a mask that marks something: an all-opaque mask becomes empty.
void DropOpaqueMask(std::vector<std::uint8_t>& mask);

} // namespace vv
