// PNG files through libpng.
#include "PictureFuzz.h"
#include "formats/PngImage.h"

// Each input is loaded once as a PNG picture through the shared loader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vv::fuzz::LoadPicture<vv::TPNGImage>(data, size);
}
