#pragma once
// TPNGImage: PNG pictures decoded through libpng. Palette pictures without
// see-through entries stay 8-bit with their own palette; everything else
// becomes 24-bit, and pixels with less than half opacity become transparent.
#include "platform/core/RasterPicture.h"

namespace vv {

class TPNGImage : public TRasterPicture {
public:
    const char* ClassName() const override { return "TPNGImage"; }

protected:
    void Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) override;
};

// Decodes a PNG file held in memory (also used for icons that store PNG).
void DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& image, std::vector<std::uint8_t>& mask);

} // namespace vv
