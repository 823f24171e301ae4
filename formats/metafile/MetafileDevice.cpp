/*
 * Renders metafile records onto a QImage through one QPainter while keeping a device-context-like
 * state: an object table, a stack of saved states, the window/viewport mapping, a world transform,
 * a clip path in image pixels and a path being recorded. A logical point reaches the image through
 * World, then Map.ToPage, then FPageToImage, all combined by LogicalToImage. Shape methods build a
 * QPainterPath in logical units and hand it to Draw. Draw either appends it to FPath between
 * BeginPath and the end of recording, or passes it to Stroke. Stroke uses PaintWithRop2, which
 * paints straight onto the image for R2_COPYPEN, or onto a transparent layer that Combine then
 * pushes through the raster operation's truth table.
 */
#include "MetafileDevice.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vv::metafile {

// The low byte is red, then green, then blue; for example 0x00FF8000 gives red 0, green 0x80 and
// blue 0xFF.
QColor ColorOf(ColorRef color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

namespace {

// Set on an index handed to Object, this bit selects a built-in object instead of a table slot;
// the remaining bits are the stock number.
constexpr std::uint32_t StockObjectFlag = 0x80000000u;

// Numbers outside the switch and outside 10 to 17 stay of Type Other, which SelectObject ignores.
// Numbers 10 to 17 become fonts with a default LogFont, so TextOut draws them 16 pixels high in
// "Sans Serif".
GdiObject StockObject(std::uint32_t which) {
    GdiObject object;
    auto brush = [&](int style, ColorRef color) {
        object.Type = GdiObject::Brush;
        object.BrushValue.Style = style;
        object.BrushValue.Color = color;
    };
    auto pen = [&](int style, ColorRef color) {
        object.Type = GdiObject::Pen;
        object.PenValue.Style = style;
        object.PenValue.Color = color;
    };
    switch (which) {
    case 0: brush(0, 0xFFFFFF); break;
    case 1: brush(0, 0xC0C0C0); break;
    case 2: brush(0, 0x808080); break;
    case 3: brush(0, 0x404040); break;
    case 4: brush(0, 0x000000); break;
    // BrushOf turns style 1 into Qt::NoBrush, so this stock brush paints nothing.
    case 5: brush(1, 0); break;
    case 6: pen(0, 0xFFFFFF); break;
    case 7: pen(0, 0x000000); break;
    // CurrentPen turns style 5 into Qt::NoPen, so this stock pen draws no outline.
    case 8: pen(5, 0); break;
    case 18: brush(0, 0xFFFFFF); break; // DC brush
    case 19: pen(0, 0x000000); break;   // DC pen
    default:
        if (which >= 10 && which <= 17) object.Type = GdiObject::Font;
        break;
    }
    return object;
}

// A zero denominator leaves that axis unscaled instead of dividing by zero; ScaleWindowExt(2, 0,
// 3, 1) keeps x and triples y.
double SafeRatio(double num, double denom) { return denom == 0 ? 1.0 : num / denom; }

} // namespace

void Mapping::SetMapMode(int mode) {
    // Modes outside MM_TEXT..MM_ANISOTROPIC are ignored, and the previous mode stays.
    if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) Mode = mode;
}
void Mapping::SetWindowExt(double cx, double cy) {
    // Zero extents are rejected, so the divisions by WindowExt in ToPage never see the initial {1,
    // 1} replaced by a zero.
    if (cx != 0 && cy != 0) WindowExt = {cx, cy};
}
void Mapping::SetViewportExt(double cx, double cy) {
    if (cx != 0 && cy != 0) ViewportExt = {cx, cy};
}
void Mapping::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    // The scaled result goes back through SetWindowExt, so a zero numerator, which would give a
    // zero extent, leaves the extent as it was.
    SetWindowExt(WindowExt.x() * SafeRatio(xNum, xDenom), WindowExt.y() * SafeRatio(yNum, yDenom));
}
void Mapping::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    SetViewportExt(ViewportExt.x() * SafeRatio(xNum, xDenom), ViewportExt.y() * SafeRatio(yNum, yDenom));
}

// The fixed modes scale by the size of their unit in millimetres times unitsPerMm, and negate y so
// that logical y grows upward. With unitsPerMm 10 under MM_LOMETRIC, sx = 1 and sy = -1.
QTransform Mapping::ToPage(double unitsPerMm) const {
    double sx = 1, sy = 1;
    switch (Mode) {
    case MM_TEXT: break;
    case MM_LOMETRIC:
        sx = unitsPerMm * 0.1;
        sy = -sx;
        break;
    case MM_HIMETRIC:
        sx = unitsPerMm * 0.01;
        sy = -sx;
        break;
    case MM_LOENGLISH:
        sx = unitsPerMm * 0.254;
        sy = -sx;
        break;
    case MM_HIENGLISH:
        sx = unitsPerMm * 0.0254;
        sy = -sx;
        break;
    case MM_TWIPS:
        sx = unitsPerMm * 25.4 / 1440;
        sy = -sx;
        break;
    default:
        sx = ViewportExt.x() / WindowExt.x();
        sy = ViewportExt.y() / WindowExt.y();
        // Isotropic mode gives both axes the smaller magnitude and keeps each sign. Viewport (200,
        // -100) over window (100, 100) gives sx 2 and sy -1, which become 1 and -1.
        if (Mode == MM_ISOTROPIC) {
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    }
    // QTransform applies the left factor first, so a point becomes (p - WindowOrg) * scale +
    // ViewportOrg. With WindowOrg x 100, scale 2 and ViewportOrg x 10, x 150 maps to 110.
    return QTransform::fromTranslate(-WindowOrg.x(), -WindowOrg.y()) * QTransform::fromScale(sx, sy) *
           QTransform::fromTranslate(ViewportOrg.x(), ViewportOrg.y());
}

namespace {

// Pixel rectangles merged pairwise, so that many of them stay cheap.
QRegion UnionOf(std::vector<QRegion> parts) {
    // Each round halves the count, and an odd last part is carried over unmerged. Five parts take
    // rounds of 3, 2 and 1; an empty list yields an empty region.
    while (parts.size() > 1) {
        std::vector<QRegion> merged;
        merged.reserve(parts.size() / 2 + 1);
        for (std::size_t i = 0; i < parts.size(); i += 2)
            merged.push_back(i + 1 < parts.size() ? parts[i].united(parts[i + 1]) : parts[i]);
        parts.swap(merged);
    }
    return parts.empty() ? QRegion() : parts.front();
}

} // namespace

// The painter stays active on the referenced image for the Device's whole life and is ended in the
// destructor, so the image must outlive the Device. Antialiasing is off so that edges fall on
// whole pixels.
Device::Device(QImage& image, const QTransform& pageToImage, double unitsPerMm)
    : FImage(image), FPageToImage(pageToImage), FUnitsPerMm(unitsPerMm) {
    FPainter.begin(&FImage);
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
}

Device::~Device() { FPainter.end(); }

void Device::ResizeObjectTable(std::size_t size) {
    if (size > FObjects.size()) FObjects.resize(size);
}

// With a negative slot, the first slot emptied by DeleteObject is reused, or else the table grows
// by one. An explicit slot overwrites its entry, and slots of 0x10000 or more are dropped, which
// bounds how far the table can grow.
void Device::CreateObject(GdiObject object, long slot) {
    if (slot < 0) {
        auto free = std::find_if(FObjects.begin(), FObjects.end(), [](const auto& o) { return !o.has_value(); });
        if (free == FObjects.end()) {
            FObjects.push_back(std::move(object));
        } else {
            *free = std::move(object);
        }
        return;
    }
    if (slot >= 0x10000) return;
    ResizeObjectTable(static_cast<std::size_t>(slot) + 1);
    FObjects[static_cast<std::size_t>(slot)] = std::move(object);
}

// The result is a copy. An index with the high bit set never reads the table; an index past the
// end, or at a deleted slot, gives nullopt.
std::optional<GdiObject> Device::Object(std::uint32_t index) const {
    if (index & StockObjectFlag) return StockObject(index & ~StockObjectFlag);
    if (index < FObjects.size()) return FObjects[index];
    return std::nullopt;
}

void Device::SelectObject(std::uint32_t index) {
    const std::optional<GdiObject> object = Object(index);
    if (!object) return;
    switch (object->Type) {
    case GdiObject::Pen: FState.Pen = object->PenValue; break;
    case GdiObject::Brush: FState.Brush = object->BrushValue; break;
    case GdiObject::Font: FState.Font = object->FontValue; break;
    // A region object holds logical rectangles; it is turned into image pixels with the current
    // transform and replaces the clip (mode 5, copy).
    case GdiObject::Region: SelectClipRegion(LogicalRegion(object->RegionValue), 5); break;
    case GdiObject::Other: break;
    }
}

// Stock indices have the high bit set and so always fall past the end and are ignored. A deleted
// slot stays empty for CreateObject to reuse.
void Device::DeleteObject(std::uint32_t index) {
    if (index < FObjects.size()) FObjects[index].reset();
}

void Device::SetWorldTransform(const QTransform& transform) {
    const double determinant = transform.determinant();
    // A transform with a non-finite part or a zero determinant is refused, and the previous world
    // transform stays.
    if (std::isfinite(determinant) && std::isfinite(transform.dx()) && std::isfinite(transform.dy()) &&
        transform.isInvertible())
        FState.World = transform;
}

void Device::ModifyWorldTransform(const QTransform& transform, int mode) {
    switch (mode) {
    case 1: FState.World = QTransform(); break;
    // Under QTransform's order, mode 2 applies the given transform before the old world transform,
    // and mode 3 applies it after.
    case 2: SetWorldTransform(transform * FState.World); break;
    case 3: SetWorldTransform(FState.World * transform); break;
    case 4: SetWorldTransform(transform); break;
    default: break;
    }
}

void Device::SaveDC() {
    // Saves beyond 1024 are silently skipped, so a later RestoreDC may reach an older state than
    // the recording expects.
    if (FSaved.size() < 1024) FSaved.push_back(FState);
}

void Device::RestoreDC(int which) {
    // A negative value counts back from the top: with three saved states, -1 gives level 2 and -2
    // gives level 1. A positive value n is absolute and 1-based, giving level n - 1. Zero and
    // out-of-range levels are ignored.
    const long level = which < 0 ? static_cast<long>(FSaved.size()) + which : which - 1;
    if (level < 0 || level >= static_cast<long>(FSaved.size())) return;
    FState = FSaved[static_cast<std::size_t>(level)];
    // The restored entry and every entry above it are dropped, so with three saved states
    // RestoreDC(-2) leaves one.
    FSaved.resize(static_cast<std::size_t>(level));
}

void Device::IntersectClip(const QPainterPath& imagePath, bool exclude) {
    QPainterPath base;
    // With no clip, the whole image stands in as the current area, so excluding a rectangle leaves
    // the rest of the picture.
    if (FState.Clip) {
        base = *FState.Clip;
    } else {
        base.addRect(FImage.rect());
    }
    FState.Clip = exclude ? base.subtracted(imagePath) : base.intersected(imagePath);
}

void Device::IntersectClipRect(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect.normalized());
    // Mapping the path rather than the rectangle keeps its true shape under a rotating world
    // transform.
    IntersectClip(LogicalToImage().map(path), false);
}

void Device::ExcludeClipRect(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect.normalized());
    IntersectClip(LogicalToImage().map(path), true);
}

namespace {
// With no clip, the all rectangle stands for the current area. Mode 3 keeps what lies in exactly
// one of the two shapes. Mode 5 and any unknown mode replace the clip with path.
QPainterPath Combined(const std::optional<QPainterPath>& clip, const QPainterPath& path, int mode, QRect all) {
    QPainterPath current;
    if (clip) {
        current = *clip;
    } else {
        current.addRect(all);
    }
    switch (mode) {
    case 1: return current.intersected(path);
    case 2: return current.united(path);
    case 3: return current.united(path).subtracted(current.intersected(path));
    case 4: return current.subtracted(path);
    default: return path;
    }
}
} // namespace

void Device::SelectClipRegion(const QRegion& region, int mode) {
    QPainterPath path;
    path.addRegion(region);
    FState.Clip = Combined(FState.Clip, path, mode, FImage.rect());
}

void Device::OffsetClipRegion(QPointF logicalOffset) {
    if (!FState.Clip) return;
    const QTransform toImage = LogicalToImage();
    // Mapping both the offset and the origin and subtracting them cancels the translation part.
    // With scale 2 and a shift of 100, an offset of (5, 0) becomes 110 - 100 = 10 pixels.
    const QPointF shift = toImage.map(logicalOffset) - toImage.map(QPointF(0, 0));
    FState.Clip->translate(shift);
}

// mapRect gives the bounding box of each rotated rectangle. Edges are clamped to one pixel outside
// the image before rounding, which keeps huge coordinates inside int range. Rectangles left with
// no width or height are dropped.
QRegion Device::RegionInImage(const std::vector<QRect>& rects, const QTransform& toImage) const {
    // Far outside the picture every edge is as good as the picture's own.
    const double lowX = -1, lowY = -1, highX = FImage.width() + 1.0, highY = FImage.height() + 1.0;
    std::vector<QRegion> parts;
    parts.reserve(rects.size());
    for (const QRect& rect : rects) {
        const QRectF mapped = toImage.mapRect(QRectF(rect));
        const int left = int(std::lround(std::clamp(mapped.left(), lowX, highX)));
        const int top = int(std::lround(std::clamp(mapped.top(), lowY, highY)));
        const int right = int(std::lround(std::clamp(mapped.right(), lowX, highX)));
        const int bottom = int(std::lround(std::clamp(mapped.bottom(), lowY, highY)));
        if (right > left && bottom > top) parts.emplace_back(left, top, right - left, bottom - top);
    }
    return UnionOf(std::move(parts));
}

void Device::SelectClipPath(int mode) {
    // The recorded path is consumed: it is combined in image pixels and then cleared.
    FState.Clip = Combined(FState.Clip, LogicalToImage().map(FPath), mode, FImage.rect());
    FPath = QPainterPath();
}

QPen Device::CurrentPen() const {
    const LogPen& logPen = FState.Pen;
    // The low four bits choose the dash, bits 8 to 11 the cap and bits 12 to 15 the join; caps and
    // joins other than the listed values fall back to round. Style 0x1201, for example, gives a
    // dashed, flat-capped, bevel-joined pen.
    const int style = logPen.Style & 0x0F;
    if (style == 5) return QPen(Qt::NoPen);
    QPen pen(ColorOf(logPen.Color));
    // Widths up to 1 become Qt's cosmetic width 0, which is one pixel under any transform; larger
    // widths are logical and scale with the painter's transform.
    pen.setWidthF(logPen.Width <= 1 ? 0 : logPen.Width);
    switch (style) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    const int cap = logPen.Style & 0x0F00, join = logPen.Style & 0xF000;
    pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    return pen;
}

QBrush Device::BrushOf(const LogBrush& logBrush) const {
    switch (logBrush.Style) {
    case 1: return QBrush(Qt::NoBrush);
    case 2: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::BDiagPattern,
                                                 Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // Hatch indices outside 0..5 fall back to a solid brush of the colour.
        return QBrush(ColorOf(logBrush.Color),
                      logBrush.Hatch >= 0 && logBrush.Hatch < 6 ? hatches[logBrush.Hatch] : Qt::SolidPattern);
    }
    case 3:
    case 5:
        // Pattern styles without an image fall back to a solid colour.
        if (!logBrush.Pattern.isNull()) return QBrush(logBrush.Pattern);
        return QBrush(ColorOf(logBrush.Color));
    default: return QBrush(ColorOf(logBrush.Color));
    }
}

void Device::Prepare(QPainter& painter, QPoint origin) const {
    const QTransform shift = QTransform::fromTranslate(-origin.x(), -origin.y());
    // The clip path is in image pixels, and QPainter maps a clip by the transform in force when it
    // is set. The clip is therefore set under only the layer shift, before the logical transform
    // is installed.
    painter.setTransform(shift);
    if (FState.Clip) {
        painter.setClipPath(*FState.Clip);
    } else {
        painter.setClipping(false);
    }
    // The logical transform goes to image pixels and is then shifted, so that the layer's pixel
    // (0, 0) sits at origin in the image.
    painter.setTransform(LogicalToImage() * shift);
    painter.setBackgroundMode(FState.BkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    painter.setBackground(QBrush(ColorOf(FState.BkColor)));
}

template <class Paint> void Device::PaintWithRop2(const QRectF& box, Paint paint) {
    // R2_NOP draws nothing. R2_COPYPEN paints straight onto the image, and the identity is passed
    // as the image-space transform because FPainter already works in image pixels.
    if (FState.Rop2 == R2_NOP) return;
    if (FState.Rop2 == R2_COPYPEN) {
        ApplyState();
        paint(FPainter, QTransform());
        return;
    }
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || !std::isfinite(box.left()) ||
        !std::isfinite(box.top()))
        return;
    // The box grows by two pixels to hold pen ends and rounding, and is then cut to the image; a
    // shape wholly outside the image draws nothing.
    const QRectF bounded = box.adjusted(-2, -2, 2, 2).intersected(QRectF(FImage.rect()));
    if (bounded.isEmpty()) return;
    const QRect area = bounded.toAlignedRect().intersected(FImage.rect());
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    // The layer is null when allocation fails, and nothing is drawn.
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing, false);
        Prepare(painter, area.topLeft());
        // The layer shift is passed so that callers with image-pixel geometry, such as FillRegion,
        // can replace the logical transform.
        paint(painter, QTransform::fromTranslate(-area.left(), -area.top()));
    }
    Combine(area, layer, nullptr, TableOfRop2(FState.Rop2));
}

void Device::Draw(const QPainterPath& shape, bool closed) {
    // While a path is recorded, shapes are only collected; closed is dropped, and fill or stroke
    // is decided later by DrawPath.
    if (FRecording) {
        FPath.addPath(shape);
        return;
    }
    Stroke(shape, closed, true);
}

void Device::DrawPath(bool fill, bool stroke) {
    QPainterPath path = FPath;
    FPath = QPainterPath();
    // Recording stops before drawing, so later shape calls paint instead of adding to a path that
    // has already been consumed.
    FRecording = false;
    Stroke(path, fill, stroke);
}

void Device::Stroke(const QPainterPath& shape, bool fill, bool stroke) {
    QPainterPath path = shape;
    // The polygon fill mode picks the rule, so overlapping subpaths from PolyPolygon either cancel
    // out or fill.
    path.setFillRule(FState.Winding ? Qt::WindingFill : Qt::OddEvenFill);
    const QTransform toImage = LogicalToImage();
    // The longest mapped unit axis turns the pen width into image pixels, so the bounding box also
    // holds a wide stroke. A scale of 3 with pen width 2 gives a margin of 6.
    const double penScale =
        std::max(std::hypot(toImage.m11(), toImage.m12()), std::hypot(toImage.m21(), toImage.m22()));
    const double margin = stroke ? FState.Pen.Width * penScale : 0;
    const QRectF box = toImage.map(path).boundingRect().adjusted(-margin, -margin, margin, margin);
    PaintWithRop2(box, [&](QPainter& painter, const QTransform&) {
        painter.setPen(stroke ? CurrentPen() : QPen(Qt::NoPen));
        painter.setBrush(fill ? CurrentBrush() : QBrush(Qt::NoBrush));
        painter.drawPath(path);
    });
}

void Device::FillRegion(const QRegion& region, std::optional<std::uint32_t> brushIndex) {
    LogBrush brush = FState.Brush;
    if (brushIndex) {
        const std::optional<GdiObject> object = Object(*brushIndex);
        // A given index that is missing or is not a brush draws nothing, instead of using the
        // selected brush.
        if (!object || object->Type != GdiObject::Brush) return;
        brush = object->BrushValue;
    }
    QPainterPath path;
    path.addRegion(region);
    PaintWithRop2(region.boundingRect(), [&](QPainter& painter, const QTransform& imageSpace) {
        // Regions are already in image pixels, so the logical transform that Prepare set is
        // replaced with the image-space one.
        painter.setTransform(imageSpace);
        painter.fillPath(path, BrushOf(brush));
    });
}

void Device::FrameRegion(const QRegion& region, std::uint32_t brushIndex, QSizeF stroke) {
    const QTransform toImage = LogicalToImage();
    // Stroke sizes become whole pixels from 1 to 4096, so a zero-width frame still shows.
    auto pixels = [](double length) { return std::clamp(int(std::lround(std::abs(length))), 1, 4096); };
    const int w = pixels(stroke.width() * std::hypot(toImage.m11(), toImage.m12()));
    const int h = pixels(stroke.height() * std::hypot(toImage.m21(), toImage.m22()));
    // The inner part holds the pixels whose copies shifted by w and by h in both directions still
    // lie inside the region. For a 10-pixel square with w = h = 2, the inner part is 6 by 6 and
    // the frame is 2 pixels wide.
    const QRegion inner = region.intersected(region.translated(w, 0))
                              .intersected(region.translated(-w, 0))
                              .intersected(region.translated(0, h))
                              .intersected(region.translated(0, -h));
    FillRegion(region.subtracted(inner), brushIndex);
}

void Device::InvertRegion(const QRegion& region) {
    const QRect box = region.boundingRect().intersected(FImage.rect());
    if (box.isEmpty()) return;
    // The black cover marks which pixels DstInvert touches; clipped-out pixels stay transparent
    // and are left alone.
    QImage cover(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (cover.isNull()) return;
    cover.fill(Qt::transparent);
    {
        QPainter painter(&cover);
        Prepare(painter, box.topLeft());
        QPainterPath path;
        path.addRegion(region);
        painter.setTransform(QTransform::fromTranslate(-box.left(), -box.top()));
        painter.fillPath(path, Qt::black);
    }
    Combine(box, cover, nullptr, RopDstInvert);
}

void Device::BeginPath() {
    // Any earlier unfinished path is discarded.
    FPath = QPainterPath();
    FRecording = true;
}

void Device::CloseFigure() {
    if (FRecording) FPath.closeSubpath();
}

void Device::MoveTo(QPointF point) {
    FState.Position = point;
    // The current position moves whether or not a path is recorded.
    if (FRecording) FPath.moveTo(point);
}

void Device::LineTo(QPointF point) {
    if (FRecording) {
        // A recorded path that is still empty starts from the current position, so the first
        // segment begins there.
        if (FPath.elementCount() == 0) FPath.moveTo(FState.Position);
        FPath.lineTo(point);
    } else {
        QPainterPath line(FState.Position);
        line.lineTo(point);
        Draw(line, false);
    }
    FState.Position = point;
}

void Device::Polyline(const std::vector<QPointF>& points) {
    // The current position is left alone; fewer than two points draw nothing.
    if (points.size() < 2) return;
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    Draw(path, false);
}

void Device::PolylineTo(const std::vector<QPointF>& points) {
    // Each point goes through LineTo, so when nothing is recorded every segment is drawn on its
    // own and the position ends at the last point.
    for (const QPointF& point : points) LineTo(point);
}

void Device::PolyBezier(const std::vector<QPointF>& points, bool fromCurrent) {
    if (points.empty()) return;
    QPainterPath path(fromCurrent ? FState.Position : points.front());
    // Points are taken three at a time: two control points and an end point. With seven points and
    // no current position, p0 starts the path and (p1, p2, p3) and (p4, p5, p6) are the curves; an
    // incomplete trailing group is ignored.
    for (std::size_t i = fromCurrent ? 0 : 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (fromCurrent) FState.Position = path.currentPosition();
    if (FRecording) {
        // connectPath joins the curve to the recorded figure with a line, instead of starting a
        // new subpath.
        FPath.connectPath(path);
    } else {
        Draw(path, false);
    }
}

void Device::Polygon(const std::vector<QPointF>& points) {
    if (points.size() < 2) return;
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
    path.closeSubpath();
    Draw(path, true);
}

void Device::PolyPolygon(const std::vector<std::vector<QPointF>>& polygons) {
    QPainterPath path;
    for (const auto& points : polygons) {
        // Each polygon is its own closed subpath, so the fill rule decides holes; polygons with
        // fewer than two points are skipped.
        if (points.size() < 2) continue;
        path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
        path.closeSubpath();
    }
    Draw(path, true);
}

void Device::Rectangle(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect.normalized());
    Draw(path, true);
}

void Device::RoundRect(const QRectF& rect, double cornerWidth, double cornerHeight) {
    QPainterPath path;
    // The corner sizes are full ellipse diameters, and Qt takes radii, hence the halving.
    path.addRoundedRect(rect.normalized(), std::abs(cornerWidth) / 2, std::abs(cornerHeight) / 2);
    Draw(path, true);
}

void Device::Ellipse(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect.normalized());
    Draw(path, true);
}

void Device::ArcShape(ArcKind kind, const QRectF& rawBox, QPointF start, QPointF end) {
    const QRectF box = rawBox.normalized();
    if (box.width() <= 0 || box.height() <= 0) return;
    const QPointF c = box.center();
    // Angles on the ellipse, counter-clockwise as seen, of the rays through
    // the start and end points.
    auto angleOf = [&](QPointF p) {
        // Dividing by the box size maps the ellipse onto a circle, so the angle matches
        // QPainterPath's arc parameter. With box (0, 0, 100, 50), end (50, 0) gives 90 degrees.
        return std::atan2(-(p.y() - c.y()) / box.height(), (p.x() - c.x()) / box.width()) * 180 / M_PI;
    };
    const double from = angleOf(start);
    double sweep = angleOf(end) - from;
    // The sweep is always positive; equal start and end rays give a full 360-degree ellipse.
    if (sweep <= 0) sweep += 360;
    QPainterPath path;
    switch (kind) {
    case Arc: path.arcMoveTo(box, from); break;
    case ArcTo:
        path.moveTo(FState.Position);
        // A zero sweep only adds a line from the current position to the arc's start.
        path.arcTo(box, from, 0);
        break;
    case Chord: path.arcMoveTo(box, from); break;
    // A pie starts at the centre, so closing the path draws both radii; a chord closes straight
    // across.
    case Pie: path.moveTo(c); break;
    }
    path.arcTo(box, from, sweep);
    if (kind == ArcTo) FState.Position = path.currentPosition();
    if (kind == Chord || kind == Pie) path.closeSubpath();
    Draw(path, kind == Chord || kind == Pie);
}

void Device::SetPixel(QPointF point, ColorRef color) {
    const QPointF at = LogicalToImage().map(point);
    // QRectF::contains includes the right and bottom edges, so a point at x equal to the width
    // passes here but floors to a pixel outside, which the next check rejects.
    if (!QRectF(FImage.rect()).contains(at)) return;
    const QPoint pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
    if (!FImage.rect().contains(pixel)) return;
    // The clip is tested at the pixel's centre. The pen's raster operation and the painter are
    // bypassed, and the colour is written directly.
    if (FState.Clip && !FState.Clip->contains(QPointF(pixel) + QPointF(0.5, 0.5))) return;
    FImage.setPixelColor(pixel, ColorOf(color));
}

void Device::TextOut(QPointF point, const QString& text, int options, const QRectF& rect,
                     const std::vector<QPointF>& advances) {
    // Empty text still paints the opaque rectangle when option 2 is given.
    if (text.isEmpty() && !(options & 2)) return;
    ApplyState();
    if (options & 2) FPainter.fillRect(rect.normalized(), ColorOf(FState.BkColor)); // ETO_OPAQUE
    if (options & 4) FPainter.setClipRect(rect.normalized(), Qt::IntersectClip);    // ETO_CLIPPED

    const QTransform toImage = LogicalToImage();
    const double xScale = std::hypot(toImage.m11(), toImage.m12());
    const double yScale = std::hypot(toImage.m21(), toImage.m22());
    const LogFont& logFont = FState.Font;
    QFont font(logFont.Face.isEmpty() ? QStringLiteral("Sans Serif") : logFont.Face);
    // Height 0 gives 16 pixels. A negative height is the character height, so -12 at yScale 2
    // gives 24 pixels; a positive one is scaled by 0.8, so 12 gives 19.2, rounded to 19.
    const double height =
        logFont.Height == 0 ? 16 : std::abs(logFont.Height) * yScale * (logFont.Height > 0 ? 0.8 : 1.0);
    font.setPixelSize(std::clamp(static_cast<int>(std::lround(height)), 1, 4096));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(logFont.Weight == 0 ? 400 : logFont.Weight, 1, 1000)));
    font.setItalic(logFont.Italic);
    font.setUnderline(logFont.Underline);
    font.setStrikeOut(logFont.StrikeOut);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetricsF metrics(font);

    // Where each character starts along the baseline (image pixels, down
    // counted positive), given by the advances when there is one for each.
    const bool spaced = !advances.empty() && advances.size() >= std::size_t(text.size());
    std::vector<QPointF> starts;
    QPointF end(metrics.horizontalAdvance(text), 0);
    if (spaced) {
        starts.reserve(std::size_t(text.size()));
        QPointF at(0, 0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            starts.push_back(at);
            at += QPointF(advances[std::size_t(i)].x() * xScale, -advances[std::size_t(i)].y() * yScale);
        }
        end = at;
    }
    const double width = end.x();

    const int align = FState.TextAlign;
    const QPointF reference = (align & TA_UPDATECP) ? FState.Position : point;
    double dx = 0, dy = 0;
    // TA_CENTER includes the TA_RIGHT bit, so center must be tested first.
    if ((align & TA_CENTER) == TA_CENTER)
        dx = -width / 2;
    else if (align & TA_RIGHT)
        dx = -width;
    // TA_BASELINE includes the TA_BOTTOM bit and is tested first; with neither set, the text drops
    // by the ascent so that its top sits at the reference point.
    if ((align & TA_BASELINE) == TA_BASELINE)
        dy = 0;
    else if (align & TA_BOTTOM)
        dy = -metrics.descent();
    else
        dy = metrics.ascent();

    // Text is laid out in image pixels from the mapped reference point, so only the escapement
    // rotates it; the clip, stored in device pixels, still holds.
    FPainter.resetTransform();
    FPainter.translate(toImage.map(reference));
    // Qt rotates clockwise on a y-down image, so the counter-clockwise tenths of a degree are
    // negated.
    FPainter.rotate(-logFont.Escapement / 10.0);
    FPainter.setFont(font);
    if (FState.BkOpaque && !text.isEmpty())
        FPainter.fillRect(QRectF(dx, dy - metrics.ascent(), width, metrics.height()), ColorOf(FState.BkColor));
    FPainter.setPen(ColorOf(FState.TextColor));
    if (spaced) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is one character, at the place of its first half.
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            FPainter.drawText(QPointF(dx, dy) + starts[std::size_t(i)], text.mid(i, pair ? 2 : 1));
            if (pair) ++i;
        }
    } else {
        FPainter.drawText(QPointF(dx, dy), text);
    }
    // ApplyState puts back the state's own clip, undoing the rectangle intersected for option 4.
    if (options & 4) ApplyState();
    if ((align & TA_UPDATECP) && xScale > 0) {
        // The pixel width goes back to logical x units; a width of 120 pixels at xScale 2 moves
        // the position by 60, to the left for right-aligned text.
        const double advance = width / std::max(xScale, 1e-9);
        FState.Position = reference + QPointF((align & TA_RIGHT) ? -advance : advance, 0);
    }
}

} // namespace vv::metafile
