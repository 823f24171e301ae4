/*
 * Decodes metafiles into a 32-bit TBitmap plus a transparency mask, and provides helpers for the
 * players. These are bounded reads from the raw bytes, conversion of embedded DIBs by wrapping
 * them in a BMP file header and loading them through TBitmap, and a capped drawing canvas. Decode
 * plays the data as enhanced or old-style, then copies each pixel and derives the mask from alpha.
 */
#include "Metafile.h"

#include "MetafilePlayers.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <cmath>
#include <cstring>

namespace vv {

namespace metafile {

QString Bytes::Latin1(std::size_t at, std::size_t count) const {
    if (at > FSize) return QString();
    // Clamped to the bytes left: with 10 bytes, at 8 and count 5 reads 2 characters; at exactly
    // the end gives an empty string.
    count = std::min(count, FSize - at);
    return QString::fromLatin1(reinterpret_cast<const char*>(FData + at), static_cast<qsizetype>(count));
}

QString Bytes::Utf16(std::size_t at, std::size_t count) const {
    if (at > FSize) return QString();
    // count is in 16-bit units and only whole units are read: with 11 bytes and at 4, at most (11
    // - 4) / 2 = 3.
    count = std::min(count, (FSize - at) / 2);
    QString text;
    text.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) text.append(QChar(U16(at + 2 * i)));
    return text;
}

namespace {

// Converts a BMP file image (file header in front) through TBitmap, which
// reads every layout and checks every size.
QImage BmpToImage(TMemoryStream& bmp) {
    TBitmap bitmap;
    try {
        bmp.SetPosition(0);
        bitmap.LoadFromStream(bmp);
    } catch (const Exception&) {
        // Any load failure gives a null image instead of an exception.
        return QImage();
    }
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    return image;
}

void WriteFileHeader(TMemoryStream& bmp, std::uint32_t rowsOffset) {
    std::uint8_t header[14] = {'B', 'M'};
    // Only the signature and the rows offset at bytes 10 to 13, least significant byte first, are
    // set; the other header fields stay zero.
    for (int i = 0; i < 4; ++i) header[10 + i] = static_cast<std::uint8_t>(rowsOffset >> (8 * i));
    bmp.WriteBuffer(header, sizeof header);
}

} // namespace

QImage DibToImage(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits, std::size_t bitsSize) {
    // 12 bytes is the smallest BMP info header.
    if (!info || !bits || infoSize < 12) return QImage();
    TMemoryStream bmp;
    // The rows start right after the info block, hence 14 plus its size.
    WriteFileHeader(bmp, static_cast<std::uint32_t>(14 + infoSize));
    bmp.WriteBuffer(info, infoSize);
    bmp.WriteBuffer(bits, bitsSize);
    return BmpToImage(bmp);
}

QImage PackedDibToImage(const std::uint8_t* dib, std::size_t size) {
    if (!dib || size < 12) return QImage();
    TMemoryStream bmp;
    WriteFileHeader(bmp, 0);   // the rows follow the colour table
    bmp.WriteBuffer(dib, size);
    return BmpToImage(bmp);
}

QImage NewCanvas(double width, double height, double& scale) {
    constexpr double MaxPixels = 2048.0 * 2048.0;
    width = std::max(1.0, std::round(width));
    height = std::max(1.0, std::round(height));
    scale = 1;
    // Canvases over 2048 × 2048 pixels shrink to that area at the same aspect: 8192 × 4096 gives
    // scale √0.125 ≈ 0.354 and a 2896 × 1448 image.
    if (width * height > MaxPixels) scale = std::sqrt(MaxPixels / (width * height));
    const int w = std::max(1, static_cast<int>(width * scale)), h = std::max(1, static_cast<int>(height * scale));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw EOutOfMemory(SOutOfMemory);
    // Starts fully transparent, so areas left undrawn end up masked.
    image.fill(Qt::transparent);
    return image;
}

} // namespace metafile

void TMetafile::Decode(const std::vector<std::uint8_t>& data, TBitmap& image, std::vector<std::uint8_t>& mask) {
    const metafile::Bytes file(data.data(), data.size());
    const bool enhanced = file.U32(0) == 1 && file.U32(40) == 0x464D4520;
    Progress(TProgressStage::psStarting, 0, false, TRect{}, "");
    QImage drawn = enhanced ? metafile::PlayEmf(data.data(), data.size()) : metafile::PlayWmf(data.data(), data.size());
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
            // A pixel is masked when its alpha is below half: 127 is masked, 128 is not.
            mask[std::size_t(y) * std::size_t(drawn.width()) + std::size_t(x)] = qAlpha(source[x]) < 128;
        }
    }
    DropOpaqueMask(mask);
    // Set only after playing succeeded, so a decode that throws leaves the previous flag.
    FEnhanced = enhanced;
    Progress(TProgressStage::psEnding, 100, false, TRect{}, "");
}

std::unique_ptr<TGraphic> CreateMetafile() { return std::make_unique<TMetafile>(); }

} // namespace vv
