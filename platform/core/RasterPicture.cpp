/*
 * Implements the shared raster picture. Loading decodes into fresh objects and replaces the stored
 * bytes, bitmap and mask together only after the subclass's Decode and a size check succeed.
 * Drawing either stretches the bitmap or copies it pixel by pixel around the mask.
 */
#include "RasterPicture.h"

#include "Canvas.h"
#include "Exceptions.h"
#include "Streams.h"

#include <algorithm>

namespace vv {

TRasterPicture::TRasterPicture() : FImage(std::make_unique<TBitmap>()) {}
TRasterPicture::~TRasterPicture() = default;

void TRasterPicture::SetWidth(int) {
    throw EInvalidGraphicOperation(Format("Cannot change the size of a %s", ClassName()));
}

void TRasterPicture::SetHeight(int) {
    throw EInvalidGraphicOperation(Format("Cannot change the size of a %s", ClassName()));
}

void TRasterPicture::AssignTo(TPersistent* dest) const {
    auto* bitmap = dynamic_cast<TBitmap*>(dest);
    // Any destination but a TBitmap, and any transparent picture, go to the base class's handling.
    if (!bitmap || Transparent()) {
        TGraphic::AssignTo(dest);
        return;
    }
    bitmap->Assign(FImage.get());
}

void TRasterPicture::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> data = ReadRemainingBytes(stream);
    auto image = std::make_unique<TBitmap>();
    std::vector<std::uint8_t> mask;
    Decode(data, *image, mask);
    // A non-empty mask must hold one byte per pixel, e.g. 10000 bytes for 100 x 100, because
    // IsTransparentPixel indexes it as y * Width + x.
    if (!mask.empty() && mask.size() != std::size_t(image->Width()) * std::size_t(image->Height()))
        throw EInvalidGraphic(SInvalidBitmap);
    // Committing only here means a throw from Decode or the check leaves the previous picture
    // intact.
    FData = std::move(data);
    FImage = std::move(image);
    FMask = std::move(mask);
    Changed();
}

void TRasterPicture::SaveToStream(TStream& stream) {
    if (!FData.empty()) stream.WriteBuffer(FData.data(), FData.size());
}

bool TRasterPicture::IsTransparentPixel(int x, int y) const {
    if (FMask.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
    return FMask[std::size_t(y) * std::size_t(Width()) + std::size_t(x)] != 0;
}

void TRasterPicture::Draw(TCanvas& canvas, const TRect& rect) const {
    if (!Transparent()) {
        StretchBitmap(canvas.Target(), rect, *FImage);
        return;
    }
    TBitmap& target = canvas.Target();
    if (Empty() || rect.IsEmpty() || target.Empty()) return;
    const int w = rect.Width(), h = rect.Height();
    // Only the part of rect inside the target is visited; w and h come from the whole rect, so
    // clipping does not change the scale.
    const int left = std::max(rect.Left, 0), right = std::min(rect.Right, target.Width());
    const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, target.Height());
    for (int y = top; y < bottom; ++y) {
        // Nearest-neighbour mapping: with rect height 200 and picture height 100, row Top + 150
        // reads source row 75; the 64-bit product keeps large sizes from overflowing.
        const int sy = static_cast<int>((static_cast<long long>(y - rect.Top) * Height()) / h);
        for (int x = left; x < right; ++x) {
            const int sx = static_cast<int>((static_cast<long long>(x - rect.Left) * Width()) / w);
            if (!IsTransparentPixel(sx, sy)) target.SetPixel(x, y, FImage->Pixel(sx, sy));
        }
    }
}

std::vector<std::uint8_t> ReadRemainingBytes(TStream& stream) {
    const std::int64_t remaining = stream.Remaining();
    // A negative remaining count, from a position past the end, gives an empty vector.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(remaining, 0)));
    if (!data.empty()) stream.ReadBuffer(data.data(), data.size());
    return data;
}

void DropOpaqueMask(std::vector<std::uint8_t>& mask) {
    if (std::all_of(mask.begin(), mask.end(), [](std::uint8_t m) { return m == 0; })) mask.clear();
}

} // namespace vv
