// One palette for several pictures: the best-quality choice over the pixels
// of all of them, so that the frames of an animation can share one table.
#include "BestQuality.h"
#include "ColourReduction.h"

#include "platform/core/Exceptions.h"

#include <cstring>

namespace vv {

// Every picture is checked and added before any palette is chosen, so an invalid picture throws
// without a palette being returned.
TSharedPalette ChooseSharedPalette(const std::vector<const TBitmap*>& pictures) {
    TColourStatistics statistics;
    for (const TBitmap* picture : pictures) {
        if (!picture->HandleAllocated() || picture->Empty()) throw EInvalidGraphic(SInvalidBitmap);
        const auto working = picture->ConvertedTo(24);
        statistics.Add(picture->Width(), picture->Height(), working->Bits());
    }
    TSharedPalette palette;
    // Count is how many of the table's 256 entries ChoosePalette filled.
    palette.Count = statistics.ChoosePalette(palette.Table, 256);
    return palette;
}

std::unique_ptr<TBitmap> MapBitmapToPalette(const TBitmap& bitmap, const TSharedPalette& palette, bool dither) {
    if (!bitmap.HandleAllocated() || bitmap.Empty()) throw EInvalidGraphic(SInvalidBitmap);
    const int width = bitmap.Width(), height = bitmap.Height();
    const auto working = bitmap.ConvertedTo(24);
    // The working copy is rewritten in place into 8-bit indices, one row per WorkingStride8 bytes.
    MapToPalette(width, height, working->Bits(), palette.Table, palette.Count, dither);
    auto mapped = std::make_unique<TBitmap>();
    mapped->Allocate(width, height, 8);
    mapped->SetPalette(TPaletteEntries(palette.Table.begin(), palette.Table.end()));
    const std::size_t stride8 = WorkingStride8(width);
    // Only width bytes of each row are copied from the working buffer into the new bitmap.
    for (int y = 0; y < height; ++y)
        std::memcpy(mapped->Bits() + std::size_t(y) * stride8, working->Bits() + std::size_t(y) * stride8,
                    std::size_t(width));
    return mapped;
}

} // namespace vv
