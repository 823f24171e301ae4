// Icon files, with BMP and PNG images inside.
#include "PictureFuzz.h"
#include "formats/IconImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vv::fuzz::LoadPicture<vv::TIcon>(data, size);
}
