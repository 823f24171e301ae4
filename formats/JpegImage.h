#pragma once
// TJPEGImage: JPEG pictures decoded through libjpeg into a 24-bit bitmap
// (grayscale files into an 8-bit bitmap with a gray ramp).
#include "platform/core/RasterPicture.h"

namespace vv {

class TJPEGImage : public TRasterPicture {
public:
    const char* ClassName() const override { return "TJPEGImage"; }

protected:
    void Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) override;
};

} // namespace vv
