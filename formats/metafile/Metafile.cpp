/*
 * Converts Windows metafile contents into pixels. Bytes reads the raw buffer, and its string
 * readers clamp to its size. The DIB helpers put a BMP file header in front of a raw header and
 * rows and decode them through TBitmap into a QImage. Bitmap16ToImage decodes old device bitmaps
 * directly, and NewCanvas makes a transparent drawing surface of bounded size. TMetafile::Decode
 * picks the EMF or WMF player from the file's header, then copies the rendered picture into a
 * 32-bit bitmap and a transparency mask.
 */
#include "Metafile.h"

#include "MetafilePlayers.h"
#include "platform/core/BmpImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vv {

namespace metafile {

// A start past the end gives an empty string. Otherwise count is cut to the bytes left, so asking
// for 10 characters 4 bytes before the end yields 4.
QString Bytes::Latin1(std::size_t at, std::size_t count) const {
    if (at > FSize) return QString();
    count = std::min(count, FSize - at);
    return QString::fromLatin1(reinterpret_cast<const char*>(FData + at), static_cast<qsizetype>(count));
}

// Only whole two-byte units are read: with 5 bytes left, count is cut to 2 and the odd byte is
// dropped.
QString Bytes::Utf16(std::size_t at, std::size_t count) const {
    if (at > FSize) return QString();
    count = std::min(count, (FSize - at) / 2);
    QString text;
    text.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) text.append(QChar(U16(at + 2 * i)));
    return text;
}

namespace {

// Converts a BMP file image (file header in front) through TBitmap, which
// reads every layout and checks every size. As asked, the fourth byte of
// 32-bit rows is kept as premultiplied alpha, or 1-bit rows become a mask.
QImage BmpToImage(TMemoryStream& bmp, DibKind kind) {
    TBitmap bitmap;
    try {
        bmp.SetPosition(0);
        bitmap.LoadFromStream(bmp);
    } catch (const Exception&) {
        // Any Exception from TBitmap's loader becomes a null QImage, so callers test isNull
        // instead of catching.
        return QImage();
    }
    if (kind == DibKind::Mask) {
        // A mask must be 1-bit. Set bits become opaque white and clear bits transparent, read most
        // significant bit first, so x = 9 tests 0x40 of byte 1.
        if (bitmap.BitsPerPixel() != 1) return QImage();
        QImage mask(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < bitmap.Height(); ++y) {
            const std::uint8_t* bits = bitmap.ScanLine(y);
            auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
            for (int x = 0; x < bitmap.Width(); ++x) row[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFF : 0;
        }
        return mask;
    }
    // Only 32-bit data asked for as alpha keeps its fourth byte; everything else is read through
    // Pixel and made opaque.
    const bool alpha = kind == DibKind::PremultipliedAlpha && bitmap.BitsPerPixel() == 32;
    QImage image(bitmap.Width(), bitmap.Height(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* bits = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (alpha) {
                // Colours above their alpha are not premultiplied; they are cut down to it.
                const std::uint8_t* p = bits + 4 * x;
                const int a = p[3];
                // Blue 200, green 50, red 10, alpha 100 is stored as red 10, green 50, blue 100,
                // alpha 100.
                row[x] = qRgba(std::min<int>(p[2], a), std::min<int>(p[1], a), std::min<int>(p[0], a), a);
            } else {
                const TColor c = bitmap.Pixel(x, y);
                row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            }
        }
    }
    return image;
}

} // namespace

QImage DibToImage(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits, std::size_t bitsSize,
                  DibKind kind) {
    if (!info || !bits || infoSize < 12) return QImage();
    TMemoryStream bmp;
    // bits is written right after info, so the rows start at the file header's size plus infoSize.
    const auto rowsOffset = static_cast<std::uint32_t>(BmpFileHeaderSize + infoSize);
    WriteBmpFileHeader(bmp, static_cast<std::uint32_t>(rowsOffset + bitsSize), rowsOffset);
    bmp.WriteBuffer(info, infoSize);
    bmp.WriteBuffer(bits, bitsSize);
    return BmpToImage(bmp, kind);
}

QImage PackedDibToImage(const std::uint8_t* dib, std::size_t size) {
    if (!dib || size < 12) return QImage();
    TMemoryStream bmp;
    WriteBmpFileHeader(bmp, static_cast<std::uint32_t>(BmpFileHeaderSize + size),
                       0); // the rows follow the colour table
    bmp.WriteBuffer(dib, size);
    return BmpToImage(bmp, DibKind::Colour);
}

QImage Bitmap16ToImage(const Bytes& bitmap, ColorRefPair mono) {
    constexpr std::size_t HeaderSize = 10;
    // The 10-byte header gives width at 2, height at 4 and bytes per row at 6, then planes and
    // bits per pixel as single bytes.
    const int width = bitmap.I16(2), height = bitmap.I16(4);
    const std::size_t widthBytes = bitmap.U16(6);
    const int planes = bitmap.U8(8), depth = bitmap.U8(9);
    if (width <= 0 || height <= 0 || planes != 1) return QImage();
    if (depth != 1 && depth != 4 && depth != 16 && depth != 24 && depth != 32) return QImage();
    // The rows, top first, must all be in the record; so the size is bounded by it.
    if (widthBytes < (std::size_t(width) * std::size_t(depth) + 7) / 8) return QImage();
    const std::uint8_t* bits = bitmap.Range(HeaderSize, widthBytes * std::size_t(height));
    if (!bits) return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    const TPaletteEntries& vga = StandardPalette16();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + std::size_t(y) * widthBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (depth) {
            case 1: {
                // A device's monochrome bitmap: 0 bits take the text colour, 1 bits the background.
                const std::uint32_t c = (row[x / 8] & (0x80 >> (x % 8))) ? mono.Background : mono.Foreground;
                out[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                break;
            }
            case 4: {
                // Two pixels share a byte, with even x in the high nibble: x = 3 takes the low
                // nibble of byte 1 as an index into the 16-colour standard palette.
                const TRGBQuad& q = vga[(x % 2 ? row[x / 2] : row[x / 2] >> 4) & 0x0F];
                out[x] = qRgb(q.Red, q.Green, q.Blue);
                break;
            }
            case 16: {
                const int v = ReadLE16(row + 2 * x);
                // Widens 5 bits to 8 by repeating the top bits: 31 becomes 255 and 16 becomes 132.
                auto scale = [](int five) { return (five << 3) | (five >> 2); };
                out[x] = qRgb(scale((v >> 10) & 31), scale((v >> 5) & 31), scale(v & 31));
                break;
            }
            default: {
                // 24- and 32-bit pixels hold blue, green and red first; depth / 8 steps 3 or 4
                // bytes.
                const std::uint8_t* p = row + std::size_t(x) * std::size_t(depth / 8);
                out[x] = qRgb(p[2], p[1], p[0]);
                break;
            }
            }
        }
    }
    return image;
}

QImage NewCanvas(double width, double height, double& scale) {
    constexpr double MaxPixels = 2048.0 * 2048.0;
    width = std::max(1.0, std::round(width));
    height = std::max(1.0, std::round(height));
    scale = 1;
    // Above 2048 x 2048 pixels, both sides shrink by one factor, which is returned in scale: 8192
    // x 2048 gives 0.5 and a 4096 x 1024 canvas.
    if (width * height > MaxPixels) scale = std::sqrt(MaxPixels / (width * height));
    const int w = std::max(1, static_cast<int>(width * scale)), h = std::max(1, static_cast<int>(height * scale));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw EOutOfMemory(SOutOfMemory);
    image.fill(Qt::transparent);
    return image;
}

} // namespace metafile

void TMetafile::Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) {
    const metafile::Bytes file(data.data(), data.size());
    // The data counts as enhanced only when the first 32-bit value is 1 and the value at byte 40
    // equals the one tested; all other data is played as WMF.
    const bool enhanced = file.U32(0) == 1 && file.U32(40) == 0x464D4520;
    Progress(TProgressStage::psStarting, 0, false, TRect{}, "");
    QImage drawn = enhanced ? metafile::PlayEmf(data.data(), data.size()) : metafile::PlayWmf(data.data(), data.size());
    // Non-premultiplied ARGB32, so the stored colours are plain values and not scaled by alpha.
    drawn = drawn.convertToFormat(QImage::Format_ARGB32);

    // QImage's ARGB32 rows hold blue, green, red, alpha bytes: the layout of
    // a 32-bit DIB row.
    image.Allocate(drawn.width(), drawn.height(), 32);
    mask.assign(std::size_t(drawn.width()) * std::size_t(drawn.height()), 0);
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        std::uint8_t* target = image.ScanLine(y);
        for (int x = 0; x < drawn.width(); ++x, target += 4) {
            target[0] = static_cast<std::uint8_t>(qBlue(source[x]));
            target[1] = static_cast<std::uint8_t>(qGreen(source[x]));
            target[2] = static_cast<std::uint8_t>(qRed(source[x]));
            target[3] = static_cast<std::uint8_t>(qAlpha(source[x]));
            mask[std::size_t(y) * std::size_t(drawn.width()) + std::size_t(x)] = qAlpha(source[x]) < 128;
        }
    }
    DropOpaqueMask(mask);
    // Set only after every step has succeeded, so a failed load leaves the earlier value.
    FEnhanced = enhanced;
    Progress(TProgressStage::psEnding, 100, false, TRect{}, "");
}

std::unique_ptr<TGraphic> CreateMetafile() { return std::make_unique<TMetafile>(); }

} // namespace vv
