// BMP file images of every layout into TBitmap.
#include "PictureFuzz.h"
#include "platform/core/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vv::fuzz::LoadPicture<vv::TBitmap>(data, size);
}
