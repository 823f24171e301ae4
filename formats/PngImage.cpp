/*
 * Decodes PNG data held in memory through libpng into a TBitmap and a per-pixel transparency mask.
 * Chunk lengths are checked first. libpng then reads from a PngSource cursor through PngRead, and
 * any fatal error is copied into PngErrors and jumps back to the setjmp in DecodePng, which throws
 * EInvalidGraphic. Palette images without tRNS stay 8-bit; all others are expanded to four bytes
 * per pixel and written as 24-bit, with a mask taken from alpha.
 */
#include "PngImage.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace vv {

namespace {

struct PngSource {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Position = 0;
};

struct PngErrors {
    char Message[200] = "";
};

// Fatal libpng errors jump back into DecodePng through png_jmpbuf.
void PngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->Message, sizeof errors->Message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Serves libpng's reads from memory. A request longer than the bytes left calls png_error, which
// does not return, so Position never passes Size and the subtraction cannot wrap.
void PngRead(png_structp png, png_bytep target, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->Size - source->Position) png_error(png, "Unexpected end of PNG data");
    std::memcpy(target, source->Data + source->Position, count);
    source->Position += count;
}

// The reader, destroyed on every way out.
struct PngReader {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~PngReader() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

// Deflate cannot expand data by more than about a thousand times; refuse
// sizes that the file's bytes cannot fill.
bool PlausibleSize(std::int64_t rowBytes, std::int64_t height, std::size_t dataSize) {
    // With 1000 bytes of data the rows may total 2^26 + 1,100,000 = 68,208,864 bytes, so rows of
    // 4000 bytes allow at most 17,052 of them.
    return rowBytes * height <= (std::int64_t(1) << 26) + std::int64_t(dataSize) * 1100;
}

// libpng allocates a chunk's buffer before reading it; a chunk whose length
// runs past the end of the data is refused before libpng sees it.
void CheckChunkLengths(const std::uint8_t* data, std::size_t size) {
    // After the 8-byte signature, each chunk is 4 length bytes, 4 type bytes, its data and a
    // 4-byte CRC, hence 12 + length. The walk ends at IEND or when fewer than 12 bytes remain.
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::size_t length =
            (std::size_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        // Comparing against size - at - 12 cannot wrap, since the loop condition guarantees at +
        // 12 <= size.
        if (length > size - at - 12) throw EInvalidGraphic("PNG error: chunk data runs past the end of the file");
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return;
        at += 12 + length;
    }
}

} // namespace

void DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& image, std::vector<std::uint8_t>& mask) {
    CheckChunkLengths(data, size);
    PngSource source{data, size};
    PngErrors errors;
    PngReader reader;
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;

    reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, PngError, PngWarning);
    if (!reader.Png) throw EOutOfMemory(SOutOfMemory);
    reader.Info = png_create_info_struct(reader.Png);
    if (!reader.Info) throw EOutOfMemory(SOutOfMemory);
    if (setjmp(png_jmpbuf(reader.Png))) throw EInvalidGraphic(Format("PNG error: %s", errors.Message));

    png_set_read_fn(reader.Png, &source, PngRead);
    // A file cannot pile up ancillary chunks without end.
    png_set_chunk_cache_max(reader.Png, 1000);
    png_read_info(reader.Png, reader.Info);
    const png_uint_32 width = png_get_image_width(reader.Png, reader.Info);
    const png_uint_32 height = png_get_image_height(reader.Png, reader.Info);
    const int colorType = png_get_color_type(reader.Png, reader.Info);
    const bool hasTrns = png_get_valid(reader.Png, reader.Info, PNG_INFO_tRNS) != 0;
    // With tRNS some palette entries are see-through, which the 8-bit path cannot keep, so such
    // images go through RGBA as well.
    const bool keepPalette = colorType == PNG_COLOR_TYPE_PALETTE && !hasTrns;

    png_set_strip_16(reader.Png);
    png_set_packing(reader.Png);
    if (keepPalette) {
        // one byte per index, the palette taken as it is
    } else {
        // Expanding palettes, gray and tRNS to RGB, then adding an opaque filler where there is no
        // alpha, gives every pixel four bytes in RGBA order.
        png_set_expand(reader.Png);
        png_set_gray_to_rgb(reader.Png);
        png_set_add_alpha(reader.Png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(reader.Png);
    // rowBytes is read only after the transforms are applied, so it is the size of the rows
    // actually delivered.
    png_read_update_info(reader.Png, reader.Info);
    const std::size_t rowBytes = png_get_rowbytes(reader.Png, reader.Info);
    if (std::int64_t(width) * height > MaxBitmapPixels || !PlausibleSize(std::int64_t(rowBytes), height, size))
        throw EInvalidGraphic(Format("PNG image of %u x %u pixels is too large", width, height));

    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(reader.Png, rows.data());
    png_read_end(reader.Png, nullptr);

    if (keepPalette) {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(reader.Png, reader.Info, &palette, &count);
        image.Allocate(static_cast<int>(width), static_cast<int>(height), 8);
        // Only the entries the PLTE chunk has are set, and never more than 256.
        for (int i = 0; i < count && i < 256; ++i)
            image.PaletteEntries()[static_cast<std::size_t>(i)] =
                TRGBQuad{palette[i].blue, palette[i].green, palette[i].red, 0};
        for (png_uint_32 y = 0; y < height; ++y) std::memcpy(image.ScanLine(static_cast<int>(y)), rows[y], width);
        mask.clear();
        return;
    }
    image.Allocate(static_cast<int>(width), static_cast<int>(height), 24);
    mask.assign(std::size_t(width) * height, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        const png_byte* source = rows[y];
        std::uint8_t* target = image.ScanLine(static_cast<int>(y));
        for (png_uint_32 x = 0; x < width; ++x, source += 4, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            // Alpha below 128 hides the pixel: 127 is transparent, 128 is shown.
            mask[std::size_t(y) * width + x] = source[3] < 128;
        }
    }
    DropOpaqueMask(mask);
}

void TPNGImage::Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) {
    Progress(TProgressStage::psStarting, 0, false, TRect{}, "");
    DecodePng(data.data(), data.size(), image, mask);
    Progress(TProgressStage::psEnding, 100, false, TRect{}, "");
}

} // namespace vv
