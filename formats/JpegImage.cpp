#include "JpegImage.h"

#include "platform/core/Exceptions.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace vv {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back into DecodeJpeg, which then fails with the library's message.
struct JpegErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

// Warnings (such as data that ends early, which libjpeg pads with gray) are
// tolerated silently, as damaged GIF data is.
void JpegIgnoreMessage(j_common_ptr) {}

// The decompressor, destroyed on every way out.
struct Decompressor {
    jpeg_decompress_struct Info{};
    JpegErrorManager Errors{};
    Decompressor() {
        Info.err = jpeg_std_error(&Errors.Base);
        Errors.Base.error_exit = JpegErrorExit;
        Errors.Base.output_message = JpegIgnoreMessage;
    }
    ~Decompressor() { jpeg_destroy_decompress(&Info); }
};

// A JPEG can describe many more pixels than it has bytes, but not without
// limit; a header alone never decides a huge allocation.
bool PlausibleSize(std::int64_t pixels, std::size_t dataSize) {
    return pixels <= MaxBitmapPixels && pixels <= (std::int64_t(1) << 24) + std::int64_t(dataSize) * 1024;
}

// Turns one decoded row into the bitmap's bottom-up BGR or gray layout.
void StoreRow(const JSAMPLE* source, std::uint8_t* target, int width, J_COLOR_SPACE space, bool adobeInverted) {
    switch (space) {
    case JCS_GRAYSCALE: std::copy(source, source + width, target); break;
    case JCS_CMYK:
        for (int x = 0; x < width; ++x, source += 4, target += 3) {
            // Adobe writes CMYK inverted: 255 means no ink.
            int c = source[0], m = source[1], y = source[2], k = source[3];
            if (!adobeInverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            target[0] = static_cast<std::uint8_t>(y * k / 255);
            target[1] = static_cast<std::uint8_t>(m * k / 255);
            target[2] = static_cast<std::uint8_t>(c * k / 255);
        }
        break;
    default:
        for (int x = 0; x < width; ++x, source += 3, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
        break;
    }
}

} // namespace

void TJPEGImage::Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) {
    mask.clear();
    Decompressor jpeg;
    std::vector<JSAMPLE> row;
    if (setjmp(jpeg.Errors.Jump)) throw EInvalidGraphic(Format("JPEG error: %s", jpeg.Errors.Message));

    jpeg_create_decompress(&jpeg.Info);
    jpeg_mem_src(&jpeg.Info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&jpeg.Info, TRUE);
    const bool gray = jpeg.Info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = jpeg.Info.jpeg_color_space == JCS_CMYK || jpeg.Info.jpeg_color_space == JCS_YCCK;
    jpeg.Info.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    const bool adobeInverted = cmyk && jpeg.Info.saw_Adobe_marker;
    const std::int64_t width = jpeg.Info.image_width, height = jpeg.Info.image_height;
    if (!PlausibleSize(width * height, data.size()))
        throw EInvalidGraphic(Format("JPEG image of %lld x %lld pixels is too large", static_cast<long long>(width),
                                     static_cast<long long>(height)));

    jpeg_start_decompress(&jpeg.Info);
    image.Allocate(static_cast<int>(width), static_cast<int>(height), gray ? 8 : 24);
    if (gray)
        for (int i = 0; i < 256; ++i)
            image.PaletteEntries()[static_cast<std::size_t>(i)] =
                TRGBQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(jpeg.Info.output_components));
    const J_COLOR_SPACE space = jpeg.Info.out_color_space;

    Progress(TProgressStage::psStarting, 0, false, TRect{}, "");
    int lastPercent = 0;
    while (jpeg.Info.output_scanline < jpeg.Info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        const int y = static_cast<int>(jpeg.Info.output_scanline);
        if (jpeg_read_scanlines(&jpeg.Info, rows, 1) != 1) break;
        StoreRow(row.data(), image.ScanLine(y), static_cast<int>(width), space, adobeInverted);
        const int percent = static_cast<int>((std::int64_t(y) + 1) * 100 / height);
        if (percent != lastPercent) {
            lastPercent = percent;
            Progress(TProgressStage::psRunning, static_cast<std::uint8_t>(percent), false, TRect{}, "");
        }
    }
    jpeg_finish_decompress(&jpeg.Info);
    Progress(TProgressStage::psEnding, 100, false, TRect{}, "");
}

} // namespace vv
