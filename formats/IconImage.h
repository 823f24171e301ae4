#pragma once
// TIcon: Windows icon files. Of the images an icon file holds, the largest
// is shown, and of those the deepest; its AND mask (or its alpha channel, or
// a PNG image's alpha) makes pixels transparent.
#include "platform/core/RasterPicture.h"

namespace vv {

inline constexpr const char* SInvalidIcon = "Icon image is not valid";

class TIcon : public TRasterPicture {
public:
    const char* ClassName() const override { return "TIcon"; }

protected:
    void Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) override;
};

} // namespace vv
