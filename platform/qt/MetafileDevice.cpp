/*
 * Plays back GDI-style device-context operations onto a QImage through one QPainter that lives as
 * long as the Device. Callers fill the object table with CreateObject and pick pens, brushes and
 * fonts with SelectObject. State calls change FState, which SaveDC copies onto a stack and
 * RestoreDC brings back. Each drawing call builds a QPainterPath in logical coordinates and hands
 * it to Draw. Draw either adds it to the path recorded between BeginPath and EndPath, or loads the
 * clip and the world, page and page-to-image transforms into the painter and paints it. Clips are
 * kept in image pixels, so later transform changes do not move them.
 */
#include "MetafileDevice.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vv::metafile {

// Unpacks a 0x00BBGGRR value: red is the low byte, green the next and blue the third, and the top
// byte is ignored; for example 0x0000FF gives pure red.
QColor ColorOf(ColorRef color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

namespace {

// Set in a SelectObject index to mean a stock object, whose number is in the remaining bits,
// rather than a table slot.
constexpr std::uint32_t StockObjectFlag = 0x80000000u;

// Builds a stock object on the fly without touching the table. Numbers 0 to 4 are solid brushes
// from white through equal-channel greys to black, 5 is a brush of style 1 that CurrentBrush draws
// as no brush, 6 and 7 are white and black pens, and 8 is a pen of style 5 that CurrentPen draws
// as no pen. Numbers 10 to 17 give a font with a default LogFont, and any other number stays
// Other, which SelectObject ignores.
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
    case 5: brush(1, 0); break;
    case 6: pen(0, 0xFFFFFF); break;
    case 7: pen(0, 0x000000); break;
    case 8: pen(5, 0); break;
    case 18: brush(0, 0xFFFFFF); break;   // DC brush
    case 19: pen(0, 0x000000); break;     // DC pen
    default:
        if (which >= 10 && which <= 17) object.Type = GdiObject::Font;
        break;
    }
    return object;
}

// Gives 1 for a zero denominator, so a scale record with a zero denominator leaves that axis
// unchanged instead of dividing by zero.
double SafeRatio(double num, double denom) { return denom == 0 ? 1.0 : num / denom; }

} // namespace

// The image is held by reference and the painter stays open on it until the destructor, so the
// image must outlive the Device. Antialiasing is off so that edges land on whole pixels.
Device::Device(QImage& image, const QTransform& pageToImage, double pixelsPerMm)
    : FImage(image), FPageToImage(pageToImage), FPixelsPerMm(pixelsPerMm) {
    FPainter.begin(&FImage);
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
}

Device::~Device() { FPainter.end(); }

// Only ever grows the table; asking for a smaller size keeps every existing entry.
void Device::ResizeObjectTable(std::size_t size) {
    if (size > FObjects.size()) FObjects.resize(size);
}

// With a negative slot the object takes the first empty entry, which may be one emptied by
// DeleteObject, or else a new entry at the end. An explicit slot of 0x10000 or more is dropped
// silently, which bounds how far one record can grow the table; an occupied slot is overwritten.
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

// Copies the object's pen, brush or font into the current state, so deleting or replacing the
// table entry later does not change what is selected. Empty or out-of-range indices and Other
// objects leave the state unchanged.
void Device::SelectObject(std::uint32_t index) {
    GdiObject object;
    if (index & StockObjectFlag) {
        object = StockObject(index & ~StockObjectFlag);
    } else if (index < FObjects.size() && FObjects[index]) {
        object = *FObjects[index];
    } else {
        return;
    }
    switch (object.Type) {
    case GdiObject::Pen: FState.Pen = object.PenValue; break;
    case GdiObject::Brush: FState.Brush = object.BrushValue; break;
    case GdiObject::Font: FState.Font = object.FontValue; break;
    case GdiObject::Other: break;
    }
}

// Only empties the slot; the state keeps its own copy of anything selected from it, and indices
// past the end of the table are ignored.
void Device::DeleteObject(std::uint32_t index) {
    if (index < FObjects.size()) FObjects[index].reset();
}

// Values outside the MapMode range are ignored, so PageTransform only ever sees a known mode.
void Device::SetMapMode(int mode) {
    if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) FState.Mode = mode;
}
void Device::SetWindowOrg(double x, double y) { FState.WindowOrg = {x, y}; }
// Zero extents are refused because PageTransform divides the viewport extent by the window extent.
void Device::SetWindowExt(double cx, double cy) {
    if (cx != 0 && cy != 0) FState.WindowExt = {cx, cy};
}
void Device::SetViewportOrg(double x, double y) { FState.ViewportOrg = {x, y}; }
void Device::SetViewportExt(double cx, double cy) {
    if (cx != 0 && cy != 0) FState.ViewportExt = {cx, cy};
}
void Device::OffsetWindowOrg(double dx, double dy) { FState.WindowOrg += QPointF(dx, dy); }
void Device::OffsetViewportOrg(double dx, double dy) { FState.ViewportOrg += QPointF(dx, dy); }
// For example, a window extent of (1000, 800) scaled by 1/2 and 3/0 becomes (500, 800), since
// SafeRatio turns the zero denominator into a factor of 1.
void Device::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    SetWindowExt(FState.WindowExt.x() * SafeRatio(xNum, xDenom), FState.WindowExt.y() * SafeRatio(yNum, yDenom));
}
void Device::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    SetViewportExt(FState.ViewportExt.x() * SafeRatio(xNum, xDenom),
                   FState.ViewportExt.y() * SafeRatio(yNum, yDenom));
}

// A non-invertible transform is refused and the previous one stays, so the logical-to-image map
// never collapses shapes to a line or a point.
void Device::SetWorldTransform(const QTransform& transform) {
    if (transform.isInvertible()) FState.World = transform;
}

// Qt applies the left factor first to points, so mode 2 applies the given transform before the
// current world transform and mode 3 applies it after. Modes 2 to 4 go through SetWorldTransform,
// so a non-invertible result keeps the old transform.
void Device::ModifyWorldTransform(const QTransform& transform, int mode) {
    switch (mode) {
    case 1: FState.World = QTransform(); break;
    case 2: SetWorldTransform(transform * FState.World); break;
    case 3: SetWorldTransform(FState.World * transform); break;
    case 4: SetWorldTransform(transform); break;
    default: break;
    }
}

// Builds the logical-to-page map: subtract the window origin, scale, then add the viewport origin.
// The fixed modes ignore both extents and scale from FPixelsPerMm with y flipped so that up is
// positive; with 4 pixels per mm, MM_LOMETRIC gives sx 0.4 and sy -0.4. Isotropic mode uses the
// smaller absolute scale on both axes and keeps each sign, so a viewport of (200, -100) over a
// window of (100, 100) gives (1, -1).
QTransform Device::PageTransform() const {
    double sx = 1, sy = 1;
    switch (FState.Mode) {
    case MM_TEXT: break;
    case MM_LOMETRIC: sx = FPixelsPerMm * 0.1; sy = -sx; break;
    case MM_HIMETRIC: sx = FPixelsPerMm * 0.01; sy = -sx; break;
    case MM_LOENGLISH: sx = FPixelsPerMm * 0.254; sy = -sx; break;
    case MM_HIENGLISH: sx = FPixelsPerMm * 0.0254; sy = -sx; break;
    case MM_TWIPS: sx = FPixelsPerMm * 25.4 / 1440; sy = -sx; break;
    default:
        sx = FState.ViewportExt.x() / FState.WindowExt.x();
        sy = FState.ViewportExt.y() / FState.WindowExt.y();
        if (FState.Mode == MM_ISOTROPIC) {
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    }
    return QTransform::fromTranslate(-FState.WindowOrg.x(), -FState.WindowOrg.y()) * QTransform::fromScale(sx, sy) *
           QTransform::fromTranslate(FState.ViewportOrg.x(), FState.ViewportOrg.y());
}

// The stack holds at most 1024 saved states, and saves beyond that are dropped silently.
void Device::SaveDC() {
    if (FSaved.size() < 1024) FSaved.push_back(FState);
}

// A positive value is a 1-based level and a negative one counts back from the top. With three
// saved states, -1 picks index 2 and 1 picks index 0; that state becomes current, and it and every
// later save are dropped. Zero and out-of-range values do nothing.
void Device::RestoreDC(int which) {
    const long level = which < 0 ? static_cast<long>(FSaved.size()) + which : which - 1;
    if (level < 0 || level >= static_cast<long>(FSaved.size())) return;
    FState = FSaved[static_cast<std::size_t>(level)];
    FSaved.resize(static_cast<std::size_t>(level));
}

// With no clip the whole image is the starting area, so excluding a shape from an unclipped device
// leaves the image minus that shape.
void Device::IntersectClip(const QPainterPath& imagePath, bool exclude) {
    QPainterPath base;
    if (FState.Clip) {
        base = *FState.Clip;
    } else {
        base.addRect(FImage.rect());
    }
    FState.Clip = exclude ? base.subtracted(imagePath) : base.intersected(imagePath);
}

// The rectangle is mapped with the transforms current at the time of the call, and the stored clip
// then stays fixed in image pixels.
void Device::IntersectClipRect(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect.normalized());
    IntersectClip(LogicalToImage().map(path), false);
}

void Device::ExcludeClipRect(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect.normalized());
    IntersectClip(LogicalToImage().map(path), true);
}

namespace {
// Combines a region with the current clip, or with the whole image when there is none. Mode 1
// intersects, 2 unites, 3 keeps what lies in exactly one of the two, and 4 removes the region; any
// other mode, 5 included, replaces the clip with the region.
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

void Device::SelectClipRegion(const std::vector<QRect>& pageRects, int mode) {
    // Only an empty region in copy mode removes the clip; an empty region in mode 1 instead leaves
    // an empty clip through which nothing is drawn.
    if (pageRects.empty() && mode == 5) {
        FState.Clip.reset();
        return;
    }
    QPainterPath region;
    for (const QRect& rect : pageRects) region.addRect(rect);
    // Region rectangles are in page coordinates, so only FPageToImage applies here, not the world
    // or window/viewport mapping.
    FState.Clip = Combined(FState.Clip, FPageToImage.map(region), mode, FImage.rect());
}

// Consumes the recorded path: it is mapped to image pixels with the current transforms, combined
// with the clip, and then cleared.
void Device::SelectClipPath(int mode) {
    FState.Clip = Combined(FState.Clip, LogicalToImage().map(FPath), mode, FImage.rect());
    FPath = QPainterPath();
}

// The low four bits of Style pick the dash, the next nibble up the end cap and the top nibble the
// join; unknown values fall back to solid, round cap and round join. A width of 1 or less becomes
// Qt's cosmetic one-pixel pen, while wider pens are in logical units and scale with the painter
// transform.
QPen Device::CurrentPen() const {
    const LogPen& logPen = FState.Pen;
    const int style = logPen.Style & 0x0F;
    if (style == 5) return QPen(Qt::NoPen);
    QPen pen(ColorOf(logPen.Color));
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

// Style 1 paints nothing. Style 2 hatches with one of six Qt patterns chosen by Hatch, and an
// out-of-range Hatch gives solid. Styles 3 and 5 use the pattern image when one is set, and every
// other style is solid in Color.
QBrush Device::CurrentBrush() const {
    const LogBrush& logBrush = FState.Brush;
    switch (logBrush.Style) {
    case 1: return QBrush(Qt::NoBrush);
    case 2: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::BDiagPattern,
                                                 Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(ColorOf(logBrush.Color), logBrush.Hatch >= 0 && logBrush.Hatch < 6 ? hatches[logBrush.Hatch] : Qt::SolidPattern);
    }
    case 3:
    case 5:
        if (!logBrush.Pattern.isNull()) return QBrush(logBrush.Pattern);
        return QBrush(ColorOf(logBrush.Color));
    default: return QBrush(ColorOf(logBrush.Color));
    }
}

// The transform is reset first so that the clip, which is in image pixels, is set under the
// identity; set after the logical transform, it would be mapped a second time.
void Device::ApplyState() {
    FPainter.resetTransform();
    if (FState.Clip) {
        FPainter.setClipPath(*FState.Clip);
    } else {
        FPainter.setClipping(false);
    }
    FPainter.setTransform(LogicalToImage());
    FPainter.setBackgroundMode(FState.BkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    FPainter.setBackground(QBrush(ColorOf(FState.BkColor)));
}

// While a path is recorded, the shape is only added in logical coordinates and nothing is painted;
// the fill rule, pen and brush are taken later when DrawPath paints it. Open shapes are only
// stroked.
void Device::Draw(const QPainterPath& shape, bool closed) {
    if (FRecording) {
        FPath.addPath(shape);
        return;
    }
    QPainterPath path = shape;
    path.setFillRule(FState.Winding ? Qt::WindingFill : Qt::OddEvenFill);
    ApplyState();
    FPainter.setPen(CurrentPen());
    FPainter.setBrush(closed ? CurrentBrush() : QBrush(Qt::NoBrush));
    FPainter.drawPath(path);
}

// Paints and clears the recorded path and stops recording, whether or not EndPath came first.
void Device::DrawPath(bool fill, bool stroke) {
    QPainterPath path = FPath;
    FPath = QPainterPath();
    FRecording = false;
    path.setFillRule(FState.Winding ? Qt::WindingFill : Qt::OddEvenFill);
    ApplyState();
    FPainter.setPen(stroke ? CurrentPen() : QPen(Qt::NoPen));
    FPainter.setBrush(fill ? CurrentBrush() : QBrush(Qt::NoBrush));
    FPainter.drawPath(path);
}

// Starts a fresh path, discarding any earlier one that was neither painted nor used as a clip.
void Device::BeginPath() {
    FPath = QPainterPath();
    FRecording = true;
}

void Device::CloseFigure() {
    if (FRecording) FPath.closeSubpath();
}

// The current position is kept in logical coordinates and moves whether or not a path is being
// recorded.
void Device::MoveTo(QPointF point) {
    FState.Position = point;
    if (FRecording) FPath.moveTo(point);
}

void Device::LineTo(QPointF point) {
    if (FRecording) {
        // A recorded path that begins with a LineTo starts at the current position, as a painted
        // line would.
        if (FPath.elementCount() == 0) FPath.moveTo(FState.Position);
        FPath.lineTo(point);
    } else {
        // Outside a path each segment is painted on its own, from the current position to the
        // point.
        QPainterPath line(FState.Position);
        line.lineTo(point);
        Draw(line, false);
    }
    FState.Position = point;
}

void Device::Polyline(const std::vector<QPointF>& points) {
    // Fewer than two points paint nothing; the current position is neither used nor changed.
    if (points.size() < 2) return;
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    Draw(path, false);
}

// Each point goes through LineTo, so outside a path the segments are painted one by one, and the
// current position ends at the last point.
void Device::PolylineTo(const std::vector<QPointF>& points) {
    for (const QPointF& point : points) LineTo(point);
}

// Points come in groups of three, two control points and an end point, and points left over after
// the last full group are ignored. Without fromCurrent the first point is the start, so 7 points
// give two curves. With it the curve starts at the current position, 6 points give two curves, and
// the position moves to the last end point.
void Device::PolyBezier(const std::vector<QPointF>& points, bool fromCurrent) {
    if (points.empty()) return;
    QPainterPath path(fromCurrent ? FState.Position : points.front());
    for (std::size_t i = fromCurrent ? 0 : 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (fromCurrent) FState.Position = path.currentPosition();
    if (FRecording) {
        // connectPath joins the curve to the recorded path with a line rather than starting a new
        // figure.
        FPath.connectPath(path);
    } else {
        Draw(path, false);
    }
}

// The polygon is closed explicitly so that the stroke returns to the first point.
void Device::Polygon(const std::vector<QPointF>& points) {
    if (points.size() < 2) return;
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
    path.closeSubpath();
    Draw(path, true);
}

// All polygons share one path, so their overlaps follow the fill rule: odd-even leaves holes where
// winding fills them. Polygons with fewer than two points are skipped, and an empty list still
// reaches Draw as an empty path.
void Device::PolyPolygon(const std::vector<std::vector<QPointF>>& polygons) {
    QPainterPath path;
    for (const auto& points : polygons) {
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
    // Corner sizes are the full width and height of the corner ellipse, and Qt wants radii, hence
    // the halving; negative sizes count as positive.
    path.addRoundedRect(rect.normalized(), std::abs(cornerWidth) / 2, std::abs(cornerHeight) / 2);
    Draw(path, true);
}

void Device::Ellipse(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect.normalized());
    Draw(path, true);
}

// The arc runs counter-clockwise from the angle of start to the angle of end, and the points need
// not lie on the ellipse. Equal angles give a full 360-degree sweep. Arc and Chord start on the
// ellipse, Pie starts at the centre, and ArcTo starts with a line from the current position; Chord
// and Pie are closed and filled.
void Device::ArcShape(ArcKind kind, const QRectF& rawBox, QPointF start, QPointF end) {
    const QRectF box = rawBox.normalized();
    if (box.width() <= 0 || box.height() <= 0) return;
    const QPointF c = box.center();
    // Angles on the ellipse, counter-clockwise as seen, of the rays through
    // the start and end points.
    auto angleOf = [&](QPointF p) {
        // Dividing by the box size gives angles that match Qt's arc angles on a stretched ellipse,
        // and y is negated because image y grows downward. In a box 200 wide and 100 high centred
        // at the origin, the point (100, -50) gives atan2(0.5, 0.5), which is 45 degrees.
        return std::atan2(-(p.y() - c.y()) / box.height(), (p.x() - c.x()) / box.width()) * 180 / M_PI;
    };
    const double from = angleOf(start);
    double sweep = angleOf(end) - from;
    // For example, going from 90 to 0 degrees gives -90, which becomes a sweep of 270.
    if (sweep <= 0) sweep += 360;
    QPainterPath path;
    switch (kind) {
    case Arc: path.arcMoveTo(box, from); break;
    case ArcTo:
        path.moveTo(FState.Position);
        // A zero-length arcTo adds a straight line from the current position to the start of the
        // arc.
        path.arcTo(box, from, 0);
        break;
    case Chord: path.arcMoveTo(box, from); break;
    case Pie: path.moveTo(c); break;
    }
    path.arcTo(box, from, sweep);
    if (kind == ArcTo) FState.Position = path.currentPosition();
    if (kind == Chord || kind == Pie) path.closeSubpath();
    Draw(path, kind == Chord || kind == Pie);
}

// Writes straight into the image and bypasses the painter, so the clip is tested by hand at the
// pixel centre; points outside the image are ignored.
void Device::SetPixel(QPointF point, ColorRef color) {
    const QPointF at = LogicalToImage().map(point);
    const QPoint pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
    if (!FImage.rect().contains(pixel)) return;
    if (FState.Clip && !FState.Clip->contains(QPointF(pixel) + QPointF(0.5, 0.5))) return;
    FImage.setPixelColor(pixel, ColorOf(color));
}

// With empty text only the ETO_OPAQUE fill is done. A negative Height is the character height and
// a positive one the cell height, taken at 80 percent; zero gives 16 pixels. At a vertical scale
// of 2, Height -12 gives 24 pixels and Height 12 gives 19.
void Device::TextOut(QPointF point, const QString& text, int options, const QRectF& rect) {
    if (text.isEmpty() && !(options & 2)) return;
    ApplyState();
    if (options & 2) FPainter.fillRect(rect.normalized(), ColorOf(FState.BkColor));   // ETO_OPAQUE
    // This rectangle stays in the clip only until the ApplyState at the end of the call.
    if (options & 4) FPainter.setClipRect(rect.normalized(), Qt::IntersectClip);     // ETO_CLIPPED

    const QTransform toImage = LogicalToImage();
    // The length of the transform's y column is the height of one logical unit in image pixels.
    const double scale = std::hypot(toImage.m12(), toImage.m22());
    const LogFont& logFont = FState.Font;
    QFont font(logFont.Face.isEmpty() ? QStringLiteral("Sans Serif") : logFont.Face);
    const double height = logFont.Height == 0 ? 16 : std::abs(logFont.Height) * scale * (logFont.Height > 0 ? 0.8 : 1.0);
    font.setPixelSize(std::clamp(static_cast<int>(std::lround(height)), 1, 4096));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(logFont.Weight == 0 ? 400 : logFont.Weight, 1, 1000)));
    font.setItalic(logFont.Italic);
    font.setUnderline(logFont.Underline);
    font.setStrikeOut(logFont.StrikeOut);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);

    // TA_CENTER and TA_BASELINE each cover two bits, so they are tested for equality before the
    // single bits TA_RIGHT and TA_BOTTOM. With neither vertical flag the reference point is the
    // top, so the baseline moves down by the ascent.
    const int align = FState.TextAlign;
    const QPointF reference = (align & TA_UPDATECP) ? FState.Position : point;
    double dx = 0, dy = 0;
    if ((align & TA_CENTER) == TA_CENTER) dx = -width / 2;
    else if (align & TA_RIGHT) dx = -width;
    if ((align & TA_BASELINE) == TA_BASELINE) dy = 0;
    else if (align & TA_BOTTOM) dy = -metrics.descent();
    else dy = metrics.ascent();

    // Text is drawn in image pixels around the reference point without the logical scaling, which
    // keeps the computed pixel size; only the escapement rotates it.
    FPainter.resetTransform();
    FPainter.translate(toImage.map(reference));
    FPainter.rotate(-logFont.Escapement / 10.0);
    FPainter.setFont(font);
    // The opaque background box covers the text's advance width and the full line height.
    if (FState.BkOpaque && !text.isEmpty())
        FPainter.fillRect(QRectF(dx, dy - metrics.ascent(), width, metrics.height()), ColorOf(FState.BkColor));
    FPainter.setPen(ColorOf(FState.TextColor));
    FPainter.drawText(QPointF(dx, dy), text);
    // Restores the painter's clip so the ETO_CLIPPED rectangle does not stay in effect.
    if (options & 4) ApplyState();
    // The advance is turned back into logical units by the horizontal scale, with a floor against
    // zero, and the position moves right, or left for TA_RIGHT.
    if ((align & TA_UPDATECP) && scale > 0) {
        const double advance = width / std::max(std::hypot(toImage.m11(), toImage.m21()), 1e-9);
        FState.Position = reference + QPointF((align & TA_RIGHT) ? -advance : advance, 0);
    }
}

// The source rectangle is rounded outward to whole bitmap pixels. Without a bitmap only the three
// listed raster operations paint, and any other is ignored.
void Device::StretchBlt(const QRectF& dest, const QImage* bitmap, const QRectF& src, std::uint32_t rop) {
    ApplyState();
    const QRectF target = dest.normalized();
    if (bitmap && !bitmap->isNull()) {
        // Mirrored destinations (negative extents) flip the picture.
        QImage picture = bitmap->copy(src.toAlignedRect()).mirrored(dest.width() < 0, dest.height() < 0);
        FPainter.drawImage(target, picture);
        return;
    }
    switch (rop) {
    case 0x00000042: FPainter.fillRect(target, Qt::black); break;      // BLACKNESS
    case 0x00FF0062: FPainter.fillRect(target, Qt::white); break;      // WHITENESS
    case 0x00F00021: FPainter.fillRect(target, CurrentBrush()); break; // PATCOPY
    default: break;
    }
}

} // namespace vv::metafile
