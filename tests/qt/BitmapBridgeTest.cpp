/*
 * Converts between TBitmap and QImage with ToQImage and AssignQImage. A patterned bitmap at each
 * depth is converted to an image and back, and an ARGB image is converted to each Qt format and
 * then to a bitmap. Each direction is checked for size, chosen depth and per-pixel colour.
 */
#include "PlatformQtTests.h"

#include "platform/core/Bitmap.h"
#include "platform/qt/BitmapBridge.h"

#include <QTest>

using namespace vv;

namespace {

// A picture whose pixels differ in every row and column, so that swapped rows,
// shifted bits or a wrong byte order show.
void FillPattern(TBitmap& bitmap, int bits) {
    bitmap.Allocate(13, 7, bits);
    if (bits <= 8) {
        // Indexed depths get a full palette of 2^bits entries, for example 16 entries at 4 bits.
        TPaletteEntries palette(std::size_t(1) << bits);
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = TRGBQuad{std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 3), 0};
        bitmap.SetPalette(palette);
    }
    const int colours = bits <= 8 ? 1 << bits : 1 << 24;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bits <= 8) {
                // At (1, 1) with 4 bits, the palette index is (5 + 3) % 16 = 8; neighbouring
                // pixels always get different indices.
                const int index = (x * 5 + y * 3) % colours;
                bitmap.SetPixel(x, y, QuadToColor(bitmap.PaletteEntries()[index]));
            } else {
                // Byte values wrap around; at (12, 6), for example, the red value is 228 and the
                // blue value is 72.
                bitmap.SetPixel(x, y, RGB(std::uint8_t(x * 19), std::uint8_t(y * 31), std::uint8_t(x * y)));
            }
        }
}

QRgb ToQRgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace

void BitmapBridgeTest::bitmapToImageKeepsColours_data() {
    QTest::addColumn<int>("bits");
    for (int bits : {1, 4, 8, 24, 32}) QTest::newRow(qPrintable(QString::number(bits) + " bits")) << bits;
}

void BitmapBridgeTest::bitmapToImageKeepsColours() {
    QFETCH(int, bits);
    TBitmap bitmap;
    FillPattern(bitmap, bits);
    const QImage image = ToQImage(bitmap);
    QCOMPARE(image.size(), QSize(13, 7));
    // Only depths of 8 bits or fewer produce an indexed image.
    QCOMPARE(image.format() == QImage::Format_Indexed8, bits <= 8);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) QCOMPARE(image.pixel(x, y), ToQRgb(bitmap.Pixel(x, y)));

    // And back: the same depth for indexed and 24-bit pictures, the same pixels.
    TBitmap back;
    AssignQImage(back, image);
    // Reading back, 1- and 4-bit pictures widen to 8 bits, 24 bits stays 24, and 32 bits comes
    // back as 24.
    QCOMPARE(back.BitsPerPixel(), bits == 32 ? 24 : bits <= 8 ? 8 : bits);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) QCOMPARE(back.Pixel(x, y), bitmap.Pixel(x, y));
}

void BitmapBridgeTest::imageToBitmapPicksDepth_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bits");
    QTest::newRow("mono") << int(QImage::Format_Mono) << 1;
    QTest::newRow("mono lsb") << int(QImage::Format_MonoLSB) << 1;
    QTest::newRow("indexed") << int(QImage::Format_Indexed8) << 8;
    QTest::newRow("rgb32") << int(QImage::Format_RGB32) << 24;
    QTest::newRow("rgb888") << int(QImage::Format_RGB888) << 24;
    QTest::newRow("argb32") << int(QImage::Format_ARGB32) << 32;
}

void BitmapBridgeTest::imageToBitmapPicksDepth() {
    QFETCH(int, format);
    QFETCH(int, bits);
    QImage source(11, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x)
            source.setPixel(x, y, (x + y) % 2 ? qRgba(255, 255, 255, 200) : qRgba(0, 0, 0, 255));
    const QImage image = source.convertToFormat(QImage::Format(format));
    TBitmap bitmap;
    AssignQImage(bitmap, image);
    QCOMPARE(bitmap.BitsPerPixel(), bits);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) {
            const QRgb expected = image.pixel(x, y);
            const TColor actual = bitmap.Pixel(x, y);
            // Only colour is compared: the expected value has its alpha forced to 0xFF, because
            // the rebuilt colour has no alpha.
            QCOMPARE(qRgb(GetRValue(actual), GetGValue(actual), GetBValue(actual)), expected | 0xFF000000u);
        }
    if (bits == 32) QCOMPARE(int(bitmap.ScanLine(0)[7]), 200); // pixel 1: alpha kept, colour not premultiplied
}

void BitmapBridgeTest::emptyPictures() {
    TBitmap empty;
    // An empty bitmap becomes a null image, and assigning a null image empties a bitmap that had
    // pixels.
    QVERIFY(ToQImage(empty).isNull());
    TBitmap bitmap;
    FillPattern(bitmap, 8);
    AssignQImage(bitmap, QImage());
    QVERIFY(bitmap.Empty());
}
