// Windows and enhanced metafiles rendered through the painter.
#include "PictureFuzz.h"
#include "formats/metafile/Metafile.h"

#include <QGuiApplication>

// A Qt GUI application must exist before metafiles are painted; the offscreen platform lets it
// start without a display, and being static it lives across every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vv::fuzz::LoadPicture<vv::TMetafile>(data, size);
}
