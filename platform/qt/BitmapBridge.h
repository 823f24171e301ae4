#pragma once
// Pictures across the Qt line: our device-independent TBitmap and QImage.
#include <QImage>

namespace vv {

class TBitmap;

// A copy of the bitmap: 1, 4 and 8-bit pictures as Indexed8 with their
// colour table, 24 bits as BGR888, 32 bits as RGB32. An empty bitmap gives a
// null image.
QImage ToQImage(const TBitmap& bitmap);

// Replaces the bitmap's picture by a copy of image: one-bit images stay 1 bit,
// Indexed8 stays 8 bits with its colour table, images with an alpha channel
// become 32 bits (alpha kept, not premultiplied), all others 24 bits.
void AssignQImage(TBitmap& bitmap, const QImage& image);

} // namespace vv
