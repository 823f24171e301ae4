// Raster operations and bitmap copies of the metafile device: every
// ternary operation worked out per pixel from its truth table, and the blit
// records (plain, stretched, masked, alpha-blended, colour-keyed and onto a
// parallelogram).
#include "MetafileDevice.h"

#include <algorithm>
#include <cmath>

namespace vv::metafile {

std::uint32_t TernaryOp(std::uint8_t table, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t result = 0;
    for (int i = 0; i < 8; ++i)
        if (table & (1u << i)) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return result;
}

std::uint8_t TableOfRop2(int rop2) {
    const int binary = std::clamp(rop2, R2_BLACK, R2_WHITE) - 1; // bit (P * 2 + D)
    std::uint8_t table = 0;
    for (int i = 0; i < 8; ++i)
        if (binary & (1 << (((i >> 2) << 1) | (i & 1)))) table |= std::uint8_t(1u << i);
    return table;
}

namespace {

bool UsesSource(std::uint8_t table) { return ((table & 0xCC) >> 2) != (table & 0x33); }

// A pixel after a raster operation. Parts of the picture nothing has drawn
// on yet count as white paper, and stay untouched where the operation
// leaves the destination as it was (the mask of a transparent blit).
QRgb RasterPixel(std::uint8_t table, QRgb p, QRgb s, QRgb d) {
    constexpr QRgb Colour = 0x00FFFFFF, Opaque = 0xFF000000;
    if (qAlpha(d) >= 128) return Opaque | (TernaryOp(table, p, s, d) & Colour);
    const QRgb onBlack = TernaryOp(table, p, s, 0) & Colour, onWhite = TernaryOp(table, p, s, Colour) & Colour;
    if (onBlack == 0 && onWhite == Colour) return d;
    return Opaque | onWhite;
}

} // namespace

void Device::Combine(const QRect& box, const QImage& pattern, const QImage* source, std::uint8_t table,
                     const QImage* selector, std::uint8_t backTable) {
    for (int y = 0; y < box.height(); ++y) {
        auto* target = reinterpret_cast<QRgb*>(FImage.scanLine(box.top() + y)) + box.left();
        const auto* p = reinterpret_cast<const QRgb*>(pattern.constScanLine(y));
        const auto* s = source ? reinterpret_cast<const QRgb*>(source->constScanLine(y)) : nullptr;
        const auto* m = selector ? reinterpret_cast<const QRgb*>(selector->constScanLine(y)) : nullptr;
        for (int x = 0; x < box.width(); ++x)
            if (qAlpha(p[x]) >= 128)
                target[x] = RasterPixel(!m || qAlpha(m[x]) >= 128 ? table : backTable, p[x], s ? s[x] : 0, target[x]);
    }
}

bool Device::SourcePart(const QRectF& dest, const QImage& bitmap, const QRectF& src, QRectF& target, QImage& picture) {
    // Only the part of the source inside the bitmap is copied, to the part
    // of the destination it stretches onto; negative extents mirror.
    const QRectF from = src.normalized();
    const QRectF inside = from.intersected(QRectF(bitmap.rect()));
    if (bitmap.isNull() || from.width() <= 0 || from.height() <= 0 || inside.isEmpty()) return false;
    target = dest.normalized();
    const bool mirrorX = (dest.width() < 0) != (src.width() < 0), mirrorY = (dest.height() < 0) != (src.height() < 0);
    const double fx = target.width() / from.width(), fy = target.height() / from.height();
    const double left = mirrorX ? target.right() - (inside.right() - from.left()) * fx
                                : target.left() + (inside.left() - from.left()) * fx;
    const double top = mirrorY ? target.bottom() - (inside.bottom() - from.top()) * fy
                               : target.top() + (inside.top() - from.top()) * fy;
    target = QRectF(left, top, inside.width() * fx, inside.height() * fy);
    picture = bitmap.copy(inside.toAlignedRect()).mirrored(mirrorX, mirrorY);
    return !picture.isNull();
}

void Device::StretchBlt(const QRectF& dest, const QImage* bitmap, const QRectF& src, std::uint32_t rop) {
    const std::uint8_t table = static_cast<std::uint8_t>(rop >> 16);
    if (table == RopNop) return;
    QRectF target = dest.normalized();
    QImage picture;
    // Copies from the device itself are not kept in the file.
    if (UsesSource(table) && (!bitmap || !SourcePart(dest, *bitmap, src, target, picture))) return;
    ApplyState();
    switch (table) {
    case RopSrcCopy: FPainter.drawImage(target, picture); return;
    case RopPatCopy: FPainter.fillRect(target, CurrentBrush()); return;
    case RopBlackness: FPainter.fillRect(target, Qt::black); return;
    case RopWhiteness: FPainter.fillRect(target, Qt::white); return;
    default: break;
    }
    RasterBlit(target, picture, table);
}

void Device::MaskBlt(const QRectF& dest, const QImage* bitmap, const QRectF& src, std::uint32_t rop4,
                     const QImage& mask, QPointF maskAt) {
    const std::uint8_t fore = static_cast<std::uint8_t>(rop4 >> 16), back = static_cast<std::uint8_t>(rop4 >> 24);
    QRectF maskTarget;
    QImage maskPart;
    // Without a mask the foreground operation applies everywhere; with no
    // bit of the mask in reach, the background one.
    if (mask.isNull() || fore == back) {
        StretchBlt(dest, bitmap, src, std::uint32_t(fore) << 16);
        return;
    }
    if (!SourcePart(dest, mask, QRectF(maskAt, dest.size()), maskTarget, maskPart)) {
        StretchBlt(dest, bitmap, src, std::uint32_t(back) << 16);
        return;
    }
    QRectF target = dest.normalized();
    QImage picture;
    if ((UsesSource(fore) || UsesSource(back)) && (!bitmap || !SourcePart(dest, *bitmap, src, target, picture))) return;
    RasterBlit(target, picture, fore, &maskPart, maskTarget, back);
}

void Device::RasterBlit(const QRectF& target, const QImage& picture, std::uint8_t table, const QImage* selector,
                        const QRectF& selectorTarget, std::uint8_t back) {
    const QRectF inImage = LogicalToImage().mapRect(target).intersected(QRectF(FImage.rect()));
    if (!(inImage.width() > 0 && inImage.height() > 0)) return;
    const QRect box = inImage.toAlignedRect().intersected(FImage.rect());
    if (box.isEmpty()) return;
    // A layer of the box, transparent, with the image drawn where it goes.
    auto layer = [&](const QImage& image, const QRectF& where, QColor ground) {
        QImage result(box.size(), QImage::Format_ARGB32_Premultiplied);
        if (result.isNull()) return result;
        result.fill(ground);
        {
            QPainter painter(&result);
            Prepare(painter, box.topLeft());
            painter.drawImage(where, image);
        }
        return result;
    };
    // The pattern layer also tells which pixels the blit covers; the gaps
    // of a hatched brush are the background colour.
    QImage pattern(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (pattern.isNull()) return;
    pattern.fill(Qt::transparent);
    {
        QPainter painter(&pattern);
        Prepare(painter, box.topLeft());
        painter.fillRect(target, ColorOf(FState.BkColor));
        painter.fillRect(target, CurrentBrush());
    }
    QImage source, selection;
    if (!picture.isNull() && (source = layer(picture, target, Qt::black)).isNull()) return;
    if (selector && (selection = layer(*selector, selectorTarget, Qt::transparent)).isNull()) return;
    Combine(box, pattern, source.isNull() ? nullptr : &source, table, selector ? &selection : nullptr, back);
}

void Device::AlphaBlend(const QRectF& dest, const QImage& bitmap, const QRectF& src, int constantAlpha) {
    QRectF target;
    QImage picture;
    if (!SourcePart(dest, bitmap, src, target, picture)) return;
    ApplyState();
    FPainter.setOpacity(std::clamp(constantAlpha, 0, 255) / 255.0);
    FPainter.drawImage(target, picture);
    FPainter.setOpacity(1);
}

void Device::TransparentBlt(const QRectF& dest, const QImage& bitmap, const QRectF& src, ColorRef key) {
    QRectF target;
    QImage picture;
    if (!SourcePart(dest, bitmap, src, target, picture)) return;
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return;
    const QRgb keyed = ColorOf(key).rgb() & 0xFFFFFF;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((row[x] & 0xFFFFFF) == keyed) row[x] = 0;
    }
    ApplyState();
    FPainter.drawImage(target, picture);
}

void Device::PlgBlt(const QPointF (&corners)[3], const QImage& bitmap, const QRectF& src, const QImage* mask,
                    QPointF maskAt) {
    if (!(src.width() > 0 && src.height() > 0)) return;
    const QRect inside = src.intersected(QRectF(bitmap.rect())).toAlignedRect();
    if (inside.isEmpty()) return;
    // Source pixels onto the parallelogram: its sides are the source's edges.
    const QPointF across = (corners[1] - corners[0]) / src.width(), down = (corners[2] - corners[0]) / src.height();
    const QPointF origin = corners[0] - across * src.left() - down * src.top();
    const QTransform onto(across.x(), across.y(), down.x(), down.y(), origin.x(), origin.y());
    const QTransform toImage = onto * LogicalToImage();
    const double determinant = toImage.determinant();
    if (!std::isfinite(determinant) || std::abs(determinant) < 1e-9 || !std::isfinite(toImage.dx()) ||
        !std::isfinite(toImage.dy()))
        return;
    QImage picture = bitmap.copy(inside).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return;
    if (mask) {
        // Parts of the mask outside it copy as 0: nothing of the source there.
        // Far outside, every place is as good as the next.
        const QPointF at = maskAt + QPointF(inside.topLeft()) - src.topLeft();
        auto bounded = [](double v) { return int(std::lround(std::clamp(v, -1e9, 1e9))); };
        const QImage maskPart = mask->copy(QRect(QPoint(bounded(at.x()), bounded(at.y())), inside.size()));
        if (maskPart.isNull()) return;
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, maskPart);
    }
    ApplyState();
    FPainter.setTransform(toImage);
    FPainter.drawImage(QPointF(inside.topLeft()), picture);
}

} // namespace vv::metafile
