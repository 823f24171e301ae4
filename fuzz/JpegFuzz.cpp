// JPEG files through libjpeg.
#include "PictureFuzz.h"
#include "formats/JpegImage.h"

// Each input is loaded once as a JPEG picture through the shared loader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vv::fuzz::LoadPicture<vv::TJPEGImage>(data, size);
}
