/*
 * Copies pixels between TBitmap and QImage in both directions, row by row through ScanLine.
 * Indexed depths are unpacked to one byte per pixel with a colour table padded to the depth. 24
 * and 32-bit rows are copied whole. The reverse path picks the bitmap depth from the image format
 * and calls Changed once the rows are written.
 */
#include "BitmapBridge.h"

#include "platform/core/Bitmap.h"

#include <cstring>

namespace vv {

namespace {

QImage IndexedToQImage(const TBitmap& bitmap) {
    const int bits = bitmap.BitsPerPixel();
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_Indexed8);
    // Every index the depth can hold must be in the table, else Qt reads past it.
    QList<QRgb> table(1 << bits, qRgb(0, 0, 0));
    const TPaletteEntries& palette = *bitmap.Palette();
    // Palette entries beyond the table are ignored; indices without an entry show black.
    for (int i = 0; i < int(table.size()) && i < int(palette.size()); ++i)
        table[i] = qRgb(palette[i].Red, palette[i].Green, palette[i].Blue);
    image.setColorTable(table);
    const int mask = (1 << bits) - 1;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* src = bitmap.ScanLine(y);
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const int bitPos = x * bits;
            // Pixels are packed from the high bits down. For 4 bits and x = 3: bitPos is 12, so
            // byte 1 with shift 8 - 4 - 4 = 0 gives the low nibble; x = 2 gives shift 4, the high
            // nibble.
            dst[x] = (src[bitPos / 8] >> (8 - bits - bitPos % 8)) & mask;
        }
    }
    return image;
}

} // namespace

QImage ToQImage(const TBitmap& bitmap) {
    if (bitmap.Empty() || !bitmap.HandleAllocated()) return QImage();
    const int bits = bitmap.BitsPerPixel();
    if (bits <= 8) return IndexedToQImage(bitmap);
    QImage image(bitmap.Width(), bitmap.Height(), bits == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    const std::size_t rowBytes = std::size_t(bitmap.Width()) * (bits / 8);
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::memcpy(image.scanLine(y), bitmap.ScanLine(y), rowBytes);
        if (bits == 32) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            // RGB32 needs an opaque alpha byte, so whatever the fourth byte held is replaced by
            // 0xFF.
            for (int x = 0; x < bitmap.Width(); ++x) row[x] |= 0xFF000000u;
        }
    }
    return image;
}

void AssignQImage(TBitmap& bitmap, const QImage& image) {
    if (image.isNull()) {
        // A null image leaves a 0 by 0 picture, still announced through Changed.
        bitmap.Allocate(0, 0, 24);
        bitmap.Changed();
        return;
    }
    const int w = image.width(), h = image.height();
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
        // MonoLSB is converted to Mono first, so the high bit is the leftmost pixel and rows copy
        // directly; a 10-pixel row takes (10 + 7) / 8 = 2 bytes.
        const QImage mono = image.convertToFormat(QImage::Format_Mono);
        bitmap.Allocate(w, h, 1);
        const auto table = mono.colorTable();
        TPaletteEntries palette(2);
        for (int i = 0; i < 2 && i < int(table.size()); ++i)
            palette[i] = TRGBQuad{std::uint8_t(qBlue(table[i])), std::uint8_t(qGreen(table[i])),
                                  std::uint8_t(qRed(table[i])), 0};
        bitmap.SetPalette(palette);
        for (int y = 0; y < h; ++y) std::memcpy(bitmap.ScanLine(y), mono.constScanLine(y), (w + 7) / 8);
    } else if (image.format() == QImage::Format_Indexed8) {
        bitmap.Allocate(w, h, 8);
        const auto table = image.colorTable();
        TPaletteEntries palette(256);
        for (int i = 0; i < 256 && i < int(table.size()); ++i)
            palette[i] = TRGBQuad{std::uint8_t(qBlue(table[i])), std::uint8_t(qGreen(table[i])),
                                  std::uint8_t(qRed(table[i])), 0};
        bitmap.SetPalette(palette);
        for (int y = 0; y < h; ++y) std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), w);
    } else if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        bitmap.Allocate(w, h, 32);
        for (int y = 0; y < h; ++y) std::memcpy(bitmap.ScanLine(y), argb.constScanLine(y), std::size_t(w) * 4);
    } else {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        bitmap.Allocate(w, h, 24);
        for (int y = 0; y < h; ++y) std::memcpy(bitmap.ScanLine(y), bgr.constScanLine(y), std::size_t(w) * 3);
    }
    bitmap.Changed();
}

} // namespace vv
