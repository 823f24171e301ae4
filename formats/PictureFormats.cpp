/*
 * Registers each picture format the program reads with TPicture, by file extension and by
 * clipboard type, and pairs each one with a factory that builds a fresh object of the decoding
 * class. The metafile formats are added only when the caller passes a non-empty factory for them.
 */
#include "PictureFormats.h"

#include "IconImage.h"
#include "JpegImage.h"
#include "PngImage.h"
#include "codec/GifFormat.h"
#include "platform/core/Bitmap.h"

namespace vv {

namespace {

// Returns a lambda that makes a new default-constructed T on each call, so every load gets its own
// object.
template <class T> TGraphicFactory FactoryOf() {
    return [] { return std::make_unique<T>(); };
}

} // namespace

void RegisterPictureFormats(const TGraphicFactory& metafileFactory, const TGraphicFactory& enhancedMetafileFactory) {
    // Registering an extension again moves it to the end, so this sequence
    // fixes the order whatever was registered before.
    if (metafileFactory) {
        TPicture::RegisterFileFormat("wmf", "Metafiles", metafileFactory);
        for (const char* type : {"image/wmf", "image/x-wmf"}) TPicture::RegisterClipboardFormat(type, metafileFactory);
    }
    if (enhancedMetafileFactory) {
        TPicture::RegisterFileFormat("emf", "Enhanced Metafiles", enhancedMetafileFactory);
        for (const char* type : {"image/emf", "image/x-emf"})
            TPicture::RegisterClipboardFormat(type, enhancedMetafileFactory);
    }
    TPicture::RegisterFileFormat("ico", "Icons", FactoryOf<TIcon>());
    TPicture::RegisterFileFormat("bmp", "Bitmaps", FactoryOf<TBitmap>());
    // GIF registers itself here, which keeps it between bmp and jpeg.
    RegisterGIFPicture();
    TPicture::RegisterFileFormat("jpeg", "JPEG Image File", FactoryOf<TJPEGImage>());
    TPicture::RegisterFileFormat("jpg", "JPEG Image File", FactoryOf<TJPEGImage>());
    TPicture::RegisterFileFormat("png", "Portable Network Graphics", FactoryOf<TPNGImage>());

    TPicture::RegisterClipboardFormat(ClipboardBitmapFormat, FactoryOf<TBitmap>());
}

} // namespace vv
