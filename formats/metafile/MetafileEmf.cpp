// Plays enhanced metafiles (EMF). The header's frame, in hundredths of a
// millimetre of the recording device, decides the picture's size and maps
// the recording onto it.
#include "MetafileDevice.h"
#include "MetafilePlayers.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vv::metafile {

namespace {

// PlayEmf compares this with the 32-bit field at byte 40 of the header record. If they differ, the
// file is refused before anything is drawn.
constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr const char* SInvalidMetafile = "Metafile is not valid";

// These are the record type codes that PlayRecord dispatches on. Each name without a value is one
// more than the name before it, so inserting a name inside a run shifts every later code in that
// run. The gaps are types that are never matched here.
enum : std::uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER,
    EMR_POLYGON,
    EMR_POLYLINE,
    EMR_POLYBEZIERTO,
    EMR_POLYLINETO,
    EMR_POLYPOLYLINE,
    EMR_POLYPOLYGON,
    EMR_SETWINDOWEXTEX,
    EMR_SETWINDOWORGEX,
    EMR_SETVIEWPORTEXTEX,
    EMR_SETVIEWPORTORGEX,
    EMR_EOF = 14,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE,
    EMR_SETPOLYFILLMODE,
    EMR_SETROP2,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR,
    EMR_OFFSETCLIPRGN,
    EMR_MOVETOEX,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT,
    EMR_SCALEVIEWPORTEXTEX,
    EMR_SCALEWINDOWEXTEX,
    EMR_SAVEDC,
    EMR_RESTOREDC,
    EMR_SETWORLDTRANSFORM,
    EMR_MODIFYWORLDTRANSFORM,
    EMR_SELECTOBJECT,
    EMR_CREATEPEN,
    EMR_CREATEBRUSHINDIRECT,
    EMR_DELETEOBJECT,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE,
    EMR_ROUNDRECT,
    EMR_ARC,
    EMR_CHORD,
    EMR_PIE,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH,
    EMR_CLOSEFIGURE,
    EMR_FILLPATH,
    EMR_STROKEANDFILLPATH,
    EMR_STROKEPATH,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN,
    EMR_INVERTRGN,
    EMR_PAINTRGN,
    EMR_EXTSELECTCLIPRGN,
    EMR_BITBLT,
    EMR_STRETCHBLT,
    EMR_MASKBLT,
    EMR_PLGBLT,
    EMR_SETDIBITSTODEVICE,
    EMR_STRETCHDIBITS,
    EMR_EXTCREATEFONTINDIRECTW,
    EMR_EXTTEXTOUTA,
    EMR_EXTTEXTOUTW,
    EMR_POLYBEZIER16,
    EMR_POLYGON16,
    EMR_POLYLINE16,
    EMR_POLYBEZIERTO16,
    EMR_POLYLINETO16,
    EMR_POLYPOLYLINE16,
    EMR_POLYPOLYGON16,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT,
    EMR_EXTCREATEPEN,
    EMR_ALPHABLEND = 114,
    EMR_TRANSPARENTBLT = 116
};

// Reads x and then y as signed 32-bit fields. Bytes returns zero for any field that lies past the
// record's end. BoxAt takes left, top, right and bottom as two corners, so its width is right
// minus left with no +1.
QPointF PointAt(const Bytes& r, std::size_t at) { return QPointF(r.I32(at), r.I32(at + 4)); }
QRectF BoxAt(const Bytes& r, std::size_t at) { return QRectF(PointAt(r, at), PointAt(r, at + 8)); }

// count points from at, of 8 bytes (32-bit) or 4 bytes (16-bit) each, cut at the record's end.
std::vector<QPointF> PointsAt(const Bytes& r, std::size_t at, std::size_t count, bool small) {
    // 16-bit points hold two 2-byte coordinates and 32-bit points hold two 4-byte ones.
    const std::size_t step = small ? 4 : 8;
    // The count is clamped to what the record actually holds. Example: a 40-byte record with
    // points from 28 fits (40-28)/8 = 1 point, even if the count says 1000. min(at, size) keeps
    // the subtraction from wrapping when at lies past the end.
    count = std::min<std::size_t>(count, (r.Size() - std::min(at, r.Size())) / step);
    std::vector<QPointF> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i, at += step)
        points.push_back(small ? QPointF(r.I16(at), r.I16(at + 2)) : PointAt(r, at));
    return points;
}

// The layout is: the polygon count at 24, a total point count at 28 (not read), one 32-bit point
// count per polygon from 32, then all points in order. Example: two 16-bit polygons of 3 and 4
// points have counts at 32 and 36 and points from 40 and from 52.
std::vector<std::vector<QPointF>> PolyPointsAt(const Bytes& r, bool small) {
    const std::size_t polygons = r.U32(24);
    std::vector<std::vector<QPointF>> result;
    // The polygon count is capped by size/4 before multiplying, so a huge count cannot push the
    // start of the points past any sensible value.
    std::size_t at = 32 + 4 * std::min<std::size_t>(polygons, r.Size() / 4);
    // Stops once the points run out. Counts read past the record come back as zero, giving empty
    // polygons.
    for (std::size_t i = 0; i < polygons && at < r.Size(); ++i) {
        const std::size_t count = r.U32(32 + 4 * i);
        result.push_back(PointsAt(r, at, count, small));
        at += count * (small ? 4 : 8);
    }
    return result;
}

// The bitmap whose info header offset, info size, rows offset and rows
// size are the four fields from infoField on; null when there is none or it
// cannot be read.
QImage BitmapOf(const Bytes& r, std::size_t infoField, DibKind kind = DibKind::Colour) {
    // All four fields are byte offsets and sizes measured from the start of the record.
    const std::uint32_t offInfo = r.U32(infoField), infoSize = r.U32(infoField + 4);
    const std::uint32_t offBits = r.U32(infoField + 8), bitsSize = r.U32(infoField + 12);
    // An info size of zero means the record carries no bitmap.
    if (!infoSize) return QImage();
    return DibToImage(r.Range(offInfo, infoSize), infoSize, r.Range(offBits, bitsSize), bitsSize, kind);
}

// A record's optional mask: nothing when it has none, a null image when the
// one it has cannot be read (or is not monochrome).
std::optional<QImage> MaskOf(const Bytes& r, std::size_t infoField) {
    // Only the mask's info size decides whether a mask is present; the other three fields are not
    // looked at here.
    if (!r.U32(infoField + 4)) return std::nullopt;
    return BitmapOf(r, infoField, DibKind::Mask);
}

void AlphaBlend(Device& device, const Bytes& r) {
    // BLENDFUNCTION: operation (only AC_SRC_OVER), flags, constant alpha, AC_SRC_ALPHA.
    constexpr int AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
    // Any operation other than source-over skips the whole record.
    if (r.U8(40) != AC_SRC_OVER) return;
    // The AC_SRC_ALPHA flag is the fourth BLENDFUNCTION byte, at 43. When it is set, the rows are
    // read with their premultiplied alpha. Byte 42, the constant alpha, is passed on below.
    const QImage bitmap = BitmapOf(r, 84, r.U8(43) & AC_SRC_ALPHA ? DibKind::PremultipliedAlpha : DibKind::Colour);
    if (bitmap.isNull()) return;
    // The destination is x, y, width and height at 24–36. The source origin is at 44 and 48, and
    // its extent at 100 and 104, after the bitmap fields that start at 84.
    device.AlphaBlend(QRectF(r.I32(24), r.I32(28), r.I32(32), r.I32(36)), bitmap,
                      QRectF(r.I32(44), r.I32(48), r.I32(100), r.I32(104)), r.U8(42));
}

// Same layout as AlphaBlend, with the 32-bit field at 40 passed on as the colour to leave out.
void TransparentBlt(Device& device, const Bytes& r) {
    const QImage bitmap = BitmapOf(r, 84);
    if (bitmap.isNull()) return;
    device.TransparentBlt(QRectF(r.I32(24), r.I32(28), r.I32(32), r.I32(36)), bitmap,
                          QRectF(r.I32(44), r.I32(48), r.I32(100), r.I32(104)), r.U32(40));
}

// A mask that is present but unreadable drops the record, while a missing one becomes an empty
// image. The source bitmap may be absent, and then a null pointer leaves the raster op to work
// without it.
void MaskBlt(Device& device, const Bytes& r) {
    const std::optional<QImage> mask = MaskOf(r, 112);
    if (mask && mask->isNull()) return;
    const QImage bitmap = BitmapOf(r, 84);
    // MaskBlt has no separate source extent, so the source rectangle reuses the destination size.
    const QSizeF size(r.I32(32), r.I32(36));
    device.MaskBlt(QRectF(QPointF(r.I32(24), r.I32(28)), size), bitmap.isNull() ? nullptr : &bitmap,
                   QRectF(QPointF(r.I32(44), r.I32(48)), size), r.U32(40), mask.value_or(QImage()),
                   QPointF(r.I32(100), r.I32(104)));
}

// Unlike MaskBlt, this needs a readable source bitmap.
void PlgBlt(Device& device, const Bytes& r) {
    const std::optional<QImage> mask = MaskOf(r, 124);
    if (mask && mask->isNull()) return;
    const QImage bitmap = BitmapOf(r, 96);
    if (bitmap.isNull()) return;
    // The three points at 24, 32 and 40 map three corners of the source rectangle; the fourth
    // corner follows from the parallelogram.
    const QPointF corners[3] = {PointAt(r, 24), PointAt(r, 32), PointAt(r, 40)};
    device.PlgBlt(corners, bitmap, QRectF(r.I32(48), r.I32(52), r.I32(56), r.I32(60)), mask ? &*mask : nullptr,
                  QPointF(r.I32(112), r.I32(116)));
}

// Shared by BitBlt, StretchBlt, StretchDIBits and SetDIBitsToDevice. They differ only in where
// their rectangles, raster op and bitmap fields lie.
void Blit(Device& device, const Bytes& r, const QRectF& dest, const QRectF& source, std::uint32_t rop,
          std::size_t infoField) {
    const QImage bitmap = BitmapOf(r, infoField);
    device.StretchBlt(dest, bitmap.isNull() ? nullptr : &bitmap, source, rop);
}

// The font record holds its object index at 8 and the logical font from 12. The width and
// orientation fields, at 16 and 24, are skipped.
GdiObject FontOf(const Bytes& r) {
    GdiObject font;
    font.Type = GdiObject::Font;
    font.FontValue.Height = r.I32(12);
    font.FontValue.Escapement = r.I32(20);
    font.FontValue.Weight = r.I32(28);
    font.FontValue.Italic = r.U8(32) != 0;
    font.FontValue.Underline = r.U8(33) != 0;
    font.FontValue.StrikeOut = r.U8(34) != 0;
    const QString face = r.Utf16(40, 32);
    // The 32-unit face field is cut at its first NUL. "Arial" followed by NULs gives "Arial"; a
    // field with no NUL keeps all 32 units.
    font.FontValue.Face = face.left(face.indexOf(QChar(0)) < 0 ? face.size() : face.indexOf(QChar(0)));
    return font;
}

// The record's text at its reference point, each character moved from the
// one before by the advances of the record's array when it holds them all
// (pairs of x and y advances with ETO_PDY).
void TextOf(Device& device, const Bytes& r, bool wide) {
    constexpr int ETO_PDY = 0x2000;
    // The fields are the character count at 44, the string offset at 48, options at 52, the
    // clip/opaque box at 56 and the advance array offset at 72. The reference point is read from
    // 36.
    const std::size_t count = r.U32(44), offset = r.U32(48), offDx = r.U32(72);
    const int options = static_cast<int>(r.U32(52));
    const QString text = wide ? r.Utf16(offset, count) : r.Latin1(offset, count);
    const std::size_t step = (options & ETO_PDY) ? 8 : 4;
    std::vector<QPointF> advances;
    // The advances are used only if the whole array lies inside the record. Example: 3 characters
    // without ETO_PDY need 12 bytes from offDx; with it they need 24. Otherwise an empty vector is
    // passed.
    if (offDx && count && r.Range(offDx, count * step)) {
        advances.reserve(count);
        for (std::size_t i = 0, at = offDx; i < count; ++i, at += step)
            advances.emplace_back(r.I32(at), step == 8 ? r.I32(at + 4) : 0);
    }
    device.TextOut(PointAt(r, 36), text, options, BoxAt(r, 56), advances);
}

// A region (RGNDATA) of size bytes at the given offset, or nothing when its
// rectangles do not fit in it or it does not fit in the record.
std::optional<std::vector<QRect>> RegionAt(const Bytes& r, std::size_t at, std::size_t size) {
    // The region header is 32 bytes, with the rectangle count at +8; each rectangle is 16 bytes.
    constexpr std::size_t HeaderSize = 32, RectSize = 16;
    if (size < HeaderSize || !r.Range(at, size)) return std::nullopt;
    const std::size_t count = r.U32(at + 8);
    // The count must fit in the given size. Example: a size of 64 leaves room for (64-32)/16 = 2
    // rectangles, so a count of 3 rejects the region.
    if (count > (size - HeaderSize) / RectSize) return std::nullopt;
    std::vector<QRect> rects;
    rects.reserve(count);
    for (std::size_t i = 0, rect = at + HeaderSize; i < count; ++i, rect += RectSize) {
        const std::int64_t left = r.I32(rect), top = r.I32(rect + 4), right = r.I32(rect + 8),
                           bottom = r.I32(rect + 12);
        // Kept far outside any picture but where widths still fit in an int.
        auto bounded = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, -0x20000000, 0x20000000)); };
        // Empty or inverted rectangles are dropped. The exclusive right and bottom become QRect's
        // inclusive corners by subtracting one.
        if (right > left && bottom > top)
            rects.emplace_back(QPoint(bounded(left), bounded(top)), QPoint(bounded(right) - 1, bounded(bottom) - 1));
    }
    return rects;
}

QTransform TransformAt(const Bytes& r, std::size_t at) {
    // The six floats map in order onto QTransform's m11, m12, m21, m22, dx and dy.
    return QTransform(r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20));
}

// r spans one whole record, including its 8-byte type and size, so every offset below counts from
// the record start. Fields past its end read as zero.
void PlayRecord(Device& device, std::uint32_t type, const Bytes& r) {
    switch (type) {
    // Point counts sit at 24 after the bounds box, and the points start at 28. The "To" variants
    // pass true to continue from the current position.
    case EMR_POLYBEZIER: device.PolyBezier(PointsAt(r, 28, r.U32(24), false), false); break;
    case EMR_POLYBEZIER16: device.PolyBezier(PointsAt(r, 28, r.U32(24), true), false); break;
    case EMR_POLYBEZIERTO: device.PolyBezier(PointsAt(r, 28, r.U32(24), false), true); break;
    case EMR_POLYBEZIERTO16: device.PolyBezier(PointsAt(r, 28, r.U32(24), true), true); break;
    case EMR_POLYGON: device.Polygon(PointsAt(r, 28, r.U32(24), false)); break;
    case EMR_POLYGON16: device.Polygon(PointsAt(r, 28, r.U32(24), true)); break;
    case EMR_POLYLINE: device.Polyline(PointsAt(r, 28, r.U32(24), false)); break;
    case EMR_POLYLINE16: device.Polyline(PointsAt(r, 28, r.U32(24), true)); break;
    case EMR_POLYLINETO: device.PolylineTo(PointsAt(r, 28, r.U32(24), false)); break;
    case EMR_POLYLINETO16: device.PolylineTo(PointsAt(r, 28, r.U32(24), true)); break;
    case EMR_POLYPOLYGON: device.PolyPolygon(PolyPointsAt(r, false)); break;
    case EMR_POLYPOLYGON16: device.PolyPolygon(PolyPointsAt(r, true)); break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16:
        // Each polyline is drawn on its own, so no segment joins one line to the next.
        for (const auto& line : PolyPointsAt(r, type == EMR_POLYPOLYLINE16)) device.Polyline(line);
        break;
    case EMR_SETWINDOWEXTEX: device.Map().SetWindowExt(r.I32(8), r.I32(12)); break;
    case EMR_SETWINDOWORGEX: device.Map().SetWindowOrg(r.I32(8), r.I32(12)); break;
    case EMR_SETVIEWPORTEXTEX: device.Map().SetViewportExt(r.I32(8), r.I32(12)); break;
    case EMR_SETVIEWPORTORGEX: device.Map().SetViewportOrg(r.I32(8), r.I32(12)); break;
    // The four fields are the x numerator, x denominator, y numerator and y denominator.
    case EMR_SCALEVIEWPORTEXTEX: device.Map().ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
    case EMR_SCALEWINDOWEXTEX: device.Map().ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
    case EMR_SETMAPMODE: device.Map().SetMapMode(r.I32(8)); break;
    case EMR_SETBKMODE: device.SetBkMode(r.I32(8)); break;
    case EMR_SETPOLYFILLMODE: device.SetPolyFillMode(r.I32(8)); break;
    case EMR_SETTEXTALIGN: device.SetTextAlign(r.I32(8)); break;
    case EMR_SETTEXTCOLOR: device.SetTextColor(r.U32(8)); break;
    case EMR_SETBKCOLOR: device.SetBkColor(r.U32(8)); break;
    case EMR_MOVETOEX: device.MoveTo(PointAt(r, 8)); break;
    case EMR_LINETO: device.LineTo(PointAt(r, 8)); break;
    case EMR_EXCLUDECLIPRECT: device.ExcludeClipRect(BoxAt(r, 8)); break;
    case EMR_INTERSECTCLIPRECT: device.IntersectClipRect(BoxAt(r, 8)); break;
    case EMR_SAVEDC: device.SaveDC(); break;
    case EMR_RESTOREDC: device.RestoreDC(r.I32(8)); break;
    case EMR_SETWORLDTRANSFORM: device.SetWorldTransform(TransformAt(r, 8)); break;
    // The mode follows the 24 bytes of floats that start at 8.
    case EMR_MODIFYWORLDTRANSFORM: device.ModifyWorldTransform(TransformAt(r, 8), r.I32(32)); break;
    case EMR_SELECTOBJECT: device.SelectObject(r.U32(8)); break;
    case EMR_DELETEOBJECT: device.DeleteObject(r.U32(8)); break;
    case EMR_CREATEPEN: {
        GdiObject pen;
        pen.Type = GdiObject::Pen;
        // The style is at 12 and the x width at 16; the y width at 20 is ignored. The colour is at
        // 24.
        pen.PenValue = LogPen{r.I32(12), double(r.I32(16)), r.U32(24)};
        device.CreateObject(pen, r.U32(8));
        break;
    }
    case EMR_EXTCREATEPEN: {
        GdiObject pen;
        pen.Type = GdiObject::Pen;
        // A pen whose brush is hollow draws nothing.
        const int style = r.U32(36) == 1 ? 5 : r.I32(28);
        pen.PenValue = LogPen{style, double(r.U32(32)), r.U32(40)};
        device.CreateObject(pen, r.U32(8));
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        GdiObject brush;
        brush.Type = GdiObject::Brush;
        // The brush style, colour and hatch are at 12, 16 and 20.
        brush.BrushValue = LogBrush{r.I32(12), r.U32(16), r.I32(20), {}};
        device.CreateObject(brush, r.U32(8));
        break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        GdiObject brush;
        brush.Type = GdiObject::Brush;
        brush.BrushValue.Style = 3;
        // Both pattern-brush records keep their bitmap fields from 16.
        brush.BrushValue.Pattern = BitmapOf(r, 16);
        device.CreateObject(brush, r.U32(8));
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: device.CreateObject(FontOf(r), r.U32(8)); break;
    // Palettes are stored as empty objects so that their index is taken and later select or delete
    // records find a slot.
    case EMR_CREATEPALETTE: device.CreateObject(GdiObject{}, r.U32(8)); break;
    case EMR_ELLIPSE: device.Ellipse(BoxAt(r, 8)); break;
    case EMR_RECTANGLE: device.Rectangle(BoxAt(r, 8)); break;
    case EMR_ROUNDRECT: device.RoundRect(BoxAt(r, 8), r.I32(24), r.I32(28)); break;
    case EMR_ARC: device.ArcShape(Device::Arc, BoxAt(r, 8), PointAt(r, 24), PointAt(r, 32)); break;
    case EMR_ARCTO: device.ArcShape(Device::ArcTo, BoxAt(r, 8), PointAt(r, 24), PointAt(r, 32)); break;
    case EMR_CHORD: device.ArcShape(Device::Chord, BoxAt(r, 8), PointAt(r, 24), PointAt(r, 32)); break;
    case EMR_PIE: device.ArcShape(Device::Pie, BoxAt(r, 8), PointAt(r, 24), PointAt(r, 32)); break;
    case EMR_BEGINPATH: device.BeginPath(); break;
    case EMR_ENDPATH: device.EndPath(); break;
    case EMR_CLOSEFIGURE: device.CloseFigure(); break;
    case EMR_FILLPATH: device.FillPath(); break;
    case EMR_STROKEPATH: device.StrokePath(); break;
    case EMR_STROKEANDFILLPATH: device.StrokeAndFillPath(); break;
    // Played as an empty path that is begun and ended at once.
    case EMR_ABORTPATH:
        device.BeginPath();
        device.EndPath();
        break;
    case EMR_SELECTCLIPPATH: device.SelectClipPath(r.I32(8)); break;
    case EMR_EXTSELECTCLIPRGN: {
        // The clip region is in device units; none with RGN_COPY removes the clip.
        const int mode = r.I32(12);
        // A zero region size means the record has no region.
        if (r.U32(8) == 0) {
            if (mode == 5) device.RemoveClip();
        } else if (const auto rects = RegionAt(r, 16, r.U32(8))) {
            device.SelectClipRegion(device.PageRegion(*rects), mode);
        }
        break;
    }
    case EMR_OFFSETCLIPRGN: device.OffsetClipRegion(PointAt(r, 8)); break;
    // The regions painted are in logical units.
    case EMR_FILLRGN:
        // The region size is at 24, the brush index at 28 and the region at 32. FrameRgn adds the
        // frame width and height at 32 and 36 and moves the region to 40.
        if (const auto rects = RegionAt(r, 32, r.U32(24))) device.FillRegion(device.LogicalRegion(*rects), r.U32(28));
        break;
    case EMR_FRAMERGN:
        if (const auto rects = RegionAt(r, 40, r.U32(24)))
            device.FrameRegion(device.LogicalRegion(*rects), r.U32(28), QSizeF(r.I32(32), r.I32(36)));
        break;
    case EMR_INVERTRGN:
        if (const auto rects = RegionAt(r, 28, r.U32(24))) device.InvertRegion(device.LogicalRegion(*rects));
        break;
    case EMR_PAINTRGN:
        // PaintRgn carries no brush index, so none is passed.
        if (const auto rects = RegionAt(r, 28, r.U32(24)))
            device.FillRegion(device.LogicalRegion(*rects), std::nullopt);
        break;
    case EMR_SETROP2: device.SetRop2(r.I32(8)); break;
    case EMR_BITBLT:
        // BitBlt has no source extent, so the destination width and height at 32 and 36 are
        // reused.
        Blit(device, r, QRectF(r.I32(24), r.I32(28), r.I32(32), r.I32(36)),
             QRectF(r.I32(44), r.I32(48), r.I32(32), r.I32(36)), r.U32(40), 84);
        break;
    case EMR_STRETCHBLT:
        Blit(device, r, QRectF(r.I32(24), r.I32(28), r.I32(32), r.I32(36)),
             QRectF(r.I32(44), r.I32(48), r.I32(100), r.I32(104)), r.U32(40), 84);
        break;
    case EMR_STRETCHDIBITS:
        // StretchDIBits keeps the source box at 32–44, the bitmap fields from 48, the raster op at
        // 68 and the destination size at 72 and 76.
        Blit(device, r, QRectF(r.I32(24), r.I32(28), r.I32(72), r.I32(76)),
             QRectF(r.I32(32), r.I32(36), r.I32(40), r.I32(44)), r.U32(68), 48);
        break;
    case EMR_SETDIBITSTODEVICE:
        // The record carries no raster op, so a fixed one is passed, and source and destination
        // share the size at 40 and 44.
        Blit(device, r, QRectF(r.I32(24), r.I32(28), r.I32(40), r.I32(44)),
             QRectF(r.I32(32), r.I32(36), r.I32(40), r.I32(44)), 0x00CC0020, 48);
        break;
    case EMR_MASKBLT: MaskBlt(device, r); break;
    case EMR_PLGBLT: PlgBlt(device, r); break;
    case EMR_ALPHABLEND: AlphaBlend(device, r); break;
    case EMR_TRANSPARENTBLT: TransparentBlt(device, r); break;
    case EMR_EXTTEXTOUTA: TextOf(device, r, false); break;
    case EMR_EXTTEXTOUTW: TextOf(device, r, true); break;
    // This includes EMR_HEADER, which the loop in PlayEmf also passes here.
    default: break; // records without a visible effect here
    }
}

} // namespace

QImage PlayEmf(const std::uint8_t* data, std::size_t size) {
    const Bytes file(data, size);
    // The file needs a full header, a header record type, the signature, and a record size that
    // fits in the data.
    if (size < 88 || file.U32(0) != EMR_HEADER || file.U32(40) != EmfSignature || file.U32(4) > size)
        throw EInvalidGraphic(SInvalidMetafile);
    // The bounds are in device pixels with inclusive corners. The frame is in hundredths of a
    // millimetre.
    const QRectF bounds = BoxAt(file, 8);
    const QRectF frame = BoxAt(file, 24); // 0.01 mm
    const double deviceX = file.I32(72), deviceY = file.I32(76), mmX = file.I32(80), mmY = file.I32(84);
    // This is the recording device's size in pixels over its size in millimetres. A missing or
    // non-positive size falls back to 96 dpi, about 3.78 pixels per millimetre.
    const double pixelsPerMmX = deviceX > 0 && mmX > 0 ? deviceX / mmX : 96 / 25.4;
    const double pixelsPerMmY = deviceY > 0 && mmY > 0 ? deviceY / mmY : 96 / 25.4;

    // The part of the recording device the picture shows, in its pixels.
    QRectF shown;
    double width, height;
    if (frame.width() > 0 && frame.height() > 0) {
        // Converts the frame to device pixels. Example: a right edge of 21000 at 3.78 px/mm gives
        // 21000 × 3.78 / 100 ≈ 794.
        shown = QRectF(QPointF(frame.left() * pixelsPerMmX / 100, frame.top() * pixelsPerMmY / 100),
                       QPointF(frame.right() * pixelsPerMmX / 100, frame.bottom() * pixelsPerMmY / 100));
        // The picture is sized at 96 dpi, with 2540 hundredths of a millimetre per inch: 21000
        // gives ≈ 794 pixels.
        width = frame.width() * 96 / 2540;
        height = frame.height() * 96 / 2540;
    } else if (bounds.width() >= 0 && bounds.height() >= 0) {
        // The bounds are inclusive, so 0..99 gives a width of 100.
        shown = QRectF(bounds.topLeft(), QSizeF(bounds.width() + 1, bounds.height() + 1));
        width = shown.width();
        height = shown.height();
    } else {
        // A file with neither a positive frame nor non-negative bounds is refused.
        throw EInvalidGraphic(SInvalidMetafile);
    }
    double scale = 1;
    QImage image = NewCanvas(width, height, scale);
    // Moves the top-left of shown to the origin, then scales by the real canvas size. This keeps
    // the mapping right when NewCanvas has shrunk the canvas.
    const QTransform pageToImage =
        QTransform::fromTranslate(-shown.left(), -shown.top()) *
        QTransform::fromScale(image.width() / shown.width(), image.height() / shown.height());
    {
        // The device is in its own block, so it is destroyed before the image is returned.
        Device device(image, pageToImage, (pixelsPerMmX + pixelsPerMmY) / 2);
        // The object table is sized by the handle count at 56 in the header.
        device.ResizeObjectTable(file.U16(56));
        std::size_t at = 0;
        while (at + 8 <= size) {
            const std::uint32_t type = file.U32(at), length = file.U32(at + 4);
            // Playback stops silently at the first record that is shorter than 8 bytes, not a
            // multiple of 4, or running past the data. Whatever was drawn so far is kept.
            if (length < 8 || length % 4 || length > size - at) break;
            if (type == EMR_EOF) break;
            // Each record gets its own view, so reads past its length give zero instead of
            // reaching into the next record.
            PlayRecord(device, type, Bytes(data + at, length));
            at += length;
        }
    }
    return image;
}

} // namespace vv::metafile
