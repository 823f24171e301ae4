#pragma once
// TMetafile: Windows metafiles (WMF, with or without the placeable header)
// and enhanced metafiles (EMF), rendered once when loaded into a 32-bit
// picture of the size their frame gives. Parts the drawing leaves untouched
// stay transparent.
#include "platform/core/RasterPicture.h"

#include <memory>

namespace vv {

class TMetafile : public TRasterPicture {
public:
    const char* ClassName() const override { return "TMetafile"; }
    // Whether the loaded file was an enhanced metafile.
    bool Enhanced() const { return FEnhanced; }

protected:
    void Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) override;

private:
    bool FEnhanced = false;
};

// The factory the picture registry takes for "wmf" and "emf".
std::unique_ptr<TGraphic> CreateMetafile();

} // namespace vv
