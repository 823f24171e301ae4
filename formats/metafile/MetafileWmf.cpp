// Plays Windows metafiles (WMF), with or without the placeable header that
// gives their frame in logical units and their units per inch.
#include "MetafileDevice.h"
#include "MetafilePlayers.h"
#include "platform/core/Exceptions.h"

#include <cmath>
#include <optional>

namespace vv::metafile {

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr const char* SInvalidMetafile = "Metafile is not valid";

// Parameters of a WMF record: 16-bit words, most of them in reverse order.
struct Params {
    Bytes Data;
    int W(int i) const { return Data.I16(std::size_t(2 * i)); }
    QPointF Point(int yWord, int xWord) const { return QPointF(W(xWord), W(yWord)); }
    // left, top, right, bottom stored as bottom, right, top, left from word first.
    QRectF Box(int first) const { return QRectF(QPointF(W(first + 3), W(first + 2)), QPointF(W(first + 1), W(first))); }
    std::vector<QPointF> Points(std::size_t at, std::size_t count) const {
        count = std::min(count, (Data.Size() - std::min(at, Data.Size())) / 4);
        std::vector<QPointF> points;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) points.emplace_back(Data.I16(at + 4 * i), Data.I16(at + 4 * i + 2));
        return points;
    }
};

struct Header {
    std::size_t FirstRecord = 0;
    int Objects = 0;
    bool Placeable = false;
    QRectF Frame; // logical units
    double UnitsPerInch = 1440;
};

Header ReadHeader(const Bytes& file) {
    Header header;
    std::size_t at = 0;
    if (file.U32(0) == PlaceableKey) {
        header.Placeable = true;
        header.Frame = QRectF(QPointF(file.I16(6), file.I16(8)), QPointF(file.I16(10), file.I16(12))).normalized();
        header.UnitsPerInch = file.U16(14) ? file.U16(14) : 1440;
        at = 22;
    }
    const int type = file.U16(at), words = file.U16(at + 2);
    if ((type != 1 && type != 2) || words != 9 || file.Size() < at + 18) throw EInvalidGraphic(SInvalidMetafile);
    header.Objects = file.U16(at + 10);
    header.FirstRecord = at + 18;
    return header;
}

// Calls visit(function, params) for each record up to the end record or
// the first record that does not fit in the file.
template <class Visit> void ForEachRecord(const Bytes& file, std::size_t at, Visit visit) {
    while (at + 6 <= file.Size()) {
        const std::uint64_t bytes = std::uint64_t(file.U32(at)) * 2;
        if (bytes < 6 || bytes > file.Size() - at) break;
        const std::uint16_t function = file.U16(at + 4);
        if (function == 0) break;
        visit(function, Params{Bytes(file.Range(at + 6, bytes - 6), bytes - 6)});
        at += bytes;
    }
}

// A file without the placeable header takes its frame from the window it sets.
QRectF WindowOfRecords(const Bytes& file, std::size_t first) {
    QPointF origin(0, 0), extent(0, 0);
    ForEachRecord(file, first, [&](std::uint16_t function, const Params& p) {
        if (function == 0x020B && origin.isNull()) origin = p.Point(0, 1);
        if (function == 0x020C && extent.isNull()) extent = p.Point(0, 1);
    });
    if (extent.x() == 0 || extent.y() == 0) throw EInvalidGraphic(SInvalidMetafile);
    return QRectF(origin, QSizeF(extent.x(), extent.y())).normalized();
}

// Applies a record that changes the window/viewport mapping; false for
// any other record.
bool ApplyMapping(Mapping& map, std::uint16_t function, const Params& p) {
    switch (function) {
    case 0x0103: map.SetMapMode(p.W(0)); return true;
    case 0x020B: map.SetWindowOrg(p.W(1), p.W(0)); return true;
    case 0x020C: map.SetWindowExt(p.W(1), p.W(0)); return true;
    case 0x020D: map.SetViewportOrg(p.W(1), p.W(0)); return true;
    case 0x020E: map.SetViewportExt(p.W(1), p.W(0)); return true;
    case 0x020F: map.OffsetWindowOrg(p.W(1), p.W(0)); return true;
    case 0x0211: map.OffsetViewportOrg(p.W(1), p.W(0)); return true;
    case 0x0410: map.ScaleWindowExt(p.W(3), p.W(2), p.W(1), p.W(0)); return true;
    case 0x0412: map.ScaleViewportExt(p.W(3), p.W(2), p.W(1), p.W(0)); return true;
    default: return false;
    }
}

// Whether a record puts something on the picture.
bool Draws(std::uint16_t function) {
    switch (function) {
    case 0x0213:
    case 0x041B:
    case 0x0418:
    case 0x061C:
    case 0x0817:
    case 0x081A:
    case 0x0830:
    case 0x0324:
    case 0x0325:
    case 0x0538:
    case 0x041F:
    case 0x0521:
    case 0x0A32:
    case 0x061D:
    case 0x0940:
    case 0x0B41:
    case 0x0F43:
    case 0x0922:
    case 0x0B23:
    case 0x0228:
    case 0x0429:
    case 0x012B:
    case 0x012A: return true;
    default: return false;
    }
}

// A region object: a header (the number of scans at byte 10) and from
// byte 22 its scans, each a count of x coordinates, top and bottom, the
// left/right pairs and the count again. A region that does not fit in its
// record is kept empty, so that the object table stays in step.
std::vector<QRect> ReadRegion(const Bytes& d) {
    constexpr std::size_t HeaderSize = 22;
    const std::size_t scans = d.U16(10);
    std::vector<QRect> rects;
    std::size_t at = HeaderSize;
    for (std::size_t i = 0; i < scans; ++i) {
        const std::size_t count = d.U16(at);
        if (count % 2 || !d.Range(at, 8 + 2 * count)) return {};
        const int top = d.I16(at + 2), bottom = d.I16(at + 4);
        for (std::size_t k = 0; k < count / 2; ++k) {
            const int left = d.I16(at + 6 + 4 * k), right = d.I16(at + 8 + 4 * k);
            if (right > left && bottom > top) rects.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
        }
        at += 8 + 2 * count;
    }
    return rects;
}

// The region at a table index in pixels, or nothing when it is not a region.
std::optional<QRegion> RegionOf(const Device& device, std::uint16_t index) {
    const std::optional<GdiObject> object = device.Object(index);
    if (!object || object->Type != GdiObject::Region) return std::nullopt;
    return device.LogicalRegion(object->RegionValue);
}

LogFont ReadFont(const Params& p) {
    LogFont font;
    font.Height = p.W(0);
    font.Escapement = p.W(2);
    font.Weight = p.W(4);
    font.Italic = p.Data.U8(10) != 0;
    font.Underline = p.Data.U8(11) != 0;
    font.StrikeOut = p.Data.U8(12) != 0;
    QString face = p.Data.Latin1(18, 32);
    font.Face = face.left(face.indexOf(QChar(0)) < 0 ? face.size() : face.indexOf(QChar(0)));
    return font;
}

// A bitmap copy: source rectangle and destination in the given words, the
// bitmap (if any) from byte dibAt: a packed DIB, or in the old records a
// device bitmap (BITMAP16), whose monochrome bits take the text and
// background colours.
enum class Stored { Dib, Bitmap16 };
void Blit(Device& device, const Params& p, int srcWords, int destWords, bool stretched, std::size_t dibAt,
          Stored stored = Stored::Dib) {
    const std::uint32_t rop = p.Data.U32(0);
    // Without a bitmap a reserved word comes before the destination.
    const bool hasBitmap = p.Data.Size() > dibAt + 4;
    if (!hasBitmap) ++destWords;
    const QRectF dest(QPointF(p.W(destWords + 3), p.W(destWords + 2)), QSizeF(p.W(destWords + 1), p.W(destWords)));
    QImage bitmap;
    if (hasBitmap) {
        const Bytes data(p.Data.Range(dibAt, p.Data.Size() - dibAt), p.Data.Size() - dibAt);
        bitmap = stored == Stored::Dib ? PackedDibToImage(data.Range(0, data.Size()), data.Size())
                                       : Bitmap16ToImage(data, {device.TextColor(), device.BkColor()});
    }
    QRectF source;
    if (stretched) {
        source = QRectF(QPointF(p.W(srcWords + 3), p.W(srcWords + 2)), QSizeF(p.W(srcWords + 1), p.W(srcWords)));
    } else {
        source = QRectF(QPointF(p.W(srcWords + 1), p.W(srcWords)), dest.size());
    }
    device.StretchBlt(dest, bitmap.isNull() ? nullptr : &bitmap, source, rop);
}

// META_EXTTEXTOUT: y, x, count, options, the rectangle with ETO_OPAQUE or
// ETO_CLIPPED, the string padded to even length, and the advance of each
// character when the record has room for them all.
void ExtTextOut(Device& device, const Params& p) {
    const std::size_t count = p.Data.U16(4);
    const int options = p.Data.U16(6);
    const bool hasRect = (options & 6) != 0;
    const QRectF rect = hasRect ? QRectF(QPointF(p.W(4), p.W(5)), QPointF(p.W(6), p.W(7))) : QRectF();
    const std::size_t textAt = hasRect ? 16 : 8, dxAt = textAt + ((count + 1) & ~std::size_t(1));
    std::vector<QPointF> advances;
    if (count && p.Data.Range(dxAt, 2 * count)) {
        advances.reserve(count);
        for (std::size_t i = 0; i < count; ++i) advances.emplace_back(p.Data.I16(dxAt + 2 * i), 0);
    }
    device.TextOut(p.Point(0, 1), p.Data.Latin1(textAt, count), options, rect, advances);
}

void PlayRecord(Device& device, std::uint16_t function, const Params& p) {
    if (ApplyMapping(device.Map(), function, p)) return;
    switch (function) {
    case 0x0102: device.SetBkMode(p.W(0)); break;
    case 0x0201: device.SetBkColor(p.Data.U32(0)); break;
    case 0x0209: device.SetTextColor(p.Data.U32(0)); break;
    case 0x012E: device.SetTextAlign(p.Data.U16(0)); break;
    case 0x0106: device.SetPolyFillMode(p.W(0)); break;
    case 0x0104: device.SetRop2(p.W(0)); break;
    case 0x001E: device.SaveDC(); break;
    case 0x0127: device.RestoreDC(p.W(0)); break;
    case 0x0416: device.IntersectClipRect(p.Box(0)); break;
    case 0x0415: device.ExcludeClipRect(p.Box(0)); break;
    case 0x0214: device.MoveTo(p.Point(0, 1)); break;
    case 0x0213: device.LineTo(p.Point(0, 1)); break;
    case 0x041B: device.Rectangle(p.Box(0)); break;
    case 0x0418: device.Ellipse(p.Box(0)); break;
    case 0x061C: device.RoundRect(p.Box(2), p.W(1), p.W(0)); break;
    case 0x0817: device.ArcShape(Device::Arc, p.Box(4), p.Point(2, 3), p.Point(0, 1)); break;
    case 0x081A: device.ArcShape(Device::Pie, p.Box(4), p.Point(2, 3), p.Point(0, 1)); break;
    case 0x0830: device.ArcShape(Device::Chord, p.Box(4), p.Point(2, 3), p.Point(0, 1)); break;
    case 0x0324: device.Polygon(p.Points(2, std::size_t(std::max(p.W(0), 0)))); break;
    case 0x0325: device.Polyline(p.Points(2, std::size_t(std::max(p.W(0), 0)))); break;
    case 0x0538: {
        const int count = std::max(p.W(0), 0);
        std::vector<std::vector<QPointF>> polygons;
        std::size_t at = 2 + 2 * std::size_t(count);
        for (int i = 0; i < count && at < p.Data.Size(); ++i) {
            const std::size_t points = p.Data.U16(2 + 2 * std::size_t(i));
            polygons.push_back(p.Points(at, points));
            at += 4 * points;
        }
        device.PolyPolygon(polygons);
        break;
    }
    case 0x041F: device.SetPixel(p.Point(2, 3), p.Data.U32(0)); break;
    case 0x0521: {
        const std::size_t count = p.Data.U16(0);
        const std::size_t after = 2 + ((count + 1) & ~std::size_t(1));
        device.TextOut(QPointF(p.Data.I16(after + 2), p.Data.I16(after)), p.Data.Latin1(2, count), 0, QRectF());
        break;
    }
    case 0x0A32: ExtTextOut(device, p); break;
    case 0x02FA: {
        GdiObject pen;
        pen.Type = GdiObject::Pen;
        pen.PenValue = LogPen{p.Data.U16(0), double(p.W(1)), p.Data.U32(6)};
        device.CreateObject(pen);
        break;
    }
    case 0x02FC: {
        GdiObject brush;
        brush.Type = GdiObject::Brush;
        brush.BrushValue = LogBrush{p.Data.U16(0), p.Data.U32(2), p.Data.U16(6), {}};
        device.CreateObject(brush);
        break;
    }
    case 0x0142: {
        GdiObject brush;
        brush.Type = GdiObject::Brush;
        brush.BrushValue.Style = 3;
        if (p.Data.Size() > 4)
            brush.BrushValue.Pattern = PackedDibToImage(p.Data.Range(4, p.Data.Size() - 4), p.Data.Size() - 4);
        device.CreateObject(brush);
        break;
    }
    case 0x02FB: {
        GdiObject font;
        font.Type = GdiObject::Font;
        font.FontValue = ReadFont(p);
        device.CreateObject(font);
        break;
    }
    case 0x06FF: {
        GdiObject region;
        region.Type = GdiObject::Region;
        region.RegionValue = ReadRegion(p.Data);
        device.CreateObject(region);
        break;
    }
    case 0x00F7: // palette
    case 0x01F9: // pattern brush of a device bitmap
        device.CreateObject(GdiObject{});
        break;
    // Regions are in logical units; selecting anything else as the clip removes it.
    case 0x012C:
        if (const auto region = RegionOf(device, p.Data.U16(0))) {
            device.SelectClipRegion(*region, 5);
        } else {
            device.RemoveClip();
        }
        break;
    case 0x0220: device.OffsetClipRegion(p.Point(0, 1)); break;
    case 0x0228:
        if (const auto region = RegionOf(device, p.Data.U16(0))) device.FillRegion(*region, p.Data.U16(2));
        break;
    case 0x0429:
        if (const auto region = RegionOf(device, p.Data.U16(0)))
            device.FrameRegion(*region, p.Data.U16(2), QSizeF(p.W(3), p.W(2)));
        break;
    case 0x012B:
        if (const auto region = RegionOf(device, p.Data.U16(0))) device.FillRegion(*region, std::nullopt);
        break;
    case 0x012A:
        if (const auto region = RegionOf(device, p.Data.U16(0))) device.InvertRegion(*region);
        break;
    case 0x012D: device.SelectObject(p.Data.U16(0)); break;
    case 0x01F0: device.DeleteObject(p.Data.U16(0)); break;
    case 0x061D:
        device.StretchBlt(QRectF(QPointF(p.W(5), p.W(4)), QSizeF(p.W(3), p.W(2))), nullptr, QRectF(), p.Data.U32(0));
        break;
    case 0x0922: Blit(device, p, 2, 4, false, 16, Stored::Bitmap16); break;
    case 0x0B23: Blit(device, p, 2, 6, true, 20, Stored::Bitmap16); break;
    case 0x0940: Blit(device, p, 2, 4, false, 16); break;
    case 0x0B41: Blit(device, p, 2, 6, true, 20); break;
    case 0x0F43: Blit(device, p, 3, 7, true, 22); break;
    default: break; // records without a visible effect here
    }
}

} // namespace

// The frame (logical units) fills the picture as the file's own mapping
// shows it when it starts drawing: the player starts as a device prepared
// to play the frame into a rectangle (anisotropic, window and viewport both
// the frame, so that the page units are the frame's logical units), and
// the file's mapping records then act on that as on any device. A window
// the file sets fills the picture; a viewport or map mode it sets moves
// and scales the drawing from there, and changes later on move the
// drawing relative to the frame.
QImage PlayWmf(const std::uint8_t* data, std::size_t size) {
    const Bytes file(data, size);
    const Header header = ReadHeader(file);
    QRectF frame = header.Frame;
    double width, height, unitsPerInch = 96;
    if (header.Placeable && frame.width() > 0 && frame.height() > 0) {
        width = frame.width() * 96 / header.UnitsPerInch;
        height = frame.height() * 96 / header.UnitsPerInch;
        unitsPerInch = header.UnitsPerInch;
    } else {
        frame = WindowOfRecords(file, header.FirstRecord);
        width = frame.width();
        height = frame.height();
    }
    Mapping start;
    start.SetMapMode(MM_ANISOTROPIC);
    start.SetWindowOrg(frame.left(), frame.top());
    start.SetWindowExt(frame.width(), frame.height());
    start.SetViewportOrg(frame.left(), frame.top());
    start.SetViewportExt(frame.width(), frame.height());
    const double unitsPerMm = unitsPerInch / 25.4;

    Mapping drawing = start;
    bool drawn = false;
    ForEachRecord(file, header.FirstRecord, [&](std::uint16_t function, const Params& p) {
        drawn = drawn || Draws(function);
        if (!drawn) ApplyMapping(drawing, function, p);
    });
    QRectF shown = drawing.ToPage(unitsPerMm).mapRect(frame);
    if (!(shown.width() > 1e-6 && shown.height() > 1e-6 && std::isfinite(shown.width() * shown.height())))
        shown = frame;

    double scale = 1;
    QImage image = NewCanvas(width, height, scale);
    const QTransform pageToImage =
        QTransform::fromTranslate(-shown.left(), -shown.top()) *
        QTransform::fromScale(image.width() / shown.width(), image.height() / shown.height());
    {
        Device device(image, pageToImage, unitsPerMm);
        device.ResizeObjectTable(std::size_t(header.Objects));
        device.Map() = start;
        ForEachRecord(file, header.FirstRecord,
                      [&](std::uint16_t function, const Params& p) { PlayRecord(device, function, p); });
    }
    return image;
}

} // namespace vv::metafile
