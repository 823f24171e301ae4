#pragma once
// The drawing state a metafile's records act on, as a GDI device context
// keeps it: the object table, the selected pen, brush and font, colours and
// modes, the window/viewport mapping, the world transform, the clip and a
// path being recorded. Shapes are drawn through a QPainter on a QImage.
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <vector>

namespace vv::metafile {

using ColorRef = std::uint32_t; // 0x00BBGGRR

QColor ColorOf(ColorRef color);

struct LogPen {
    int Style = 0;    // PS_* (low byte), end cap and join flags above it
    double Width = 0; // logical units; 0 draws one pixel wide
    ColorRef Color = 0;
};

struct LogBrush {
    int Style = 0; // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN/BS_DIBPATTERN
    ColorRef Color = 0;
    int Hatch = 0;
    QImage Pattern; // for pattern brushes
};

struct LogFont {
    double Height = 0;  // logical units; negative gives the character height
    int Escapement = 0; // tenths of a degree, counter-clockwise
    int Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    QString Face;
};

// An entry of the object table; palettes are kept as placeholders so that
// selecting and deleting them is harmless. A region is a list of
// rectangles, right and bottom edges excluded, in logical units.
struct GdiObject {
    enum Kind { Pen, Brush, Font, Region, Other } Type = Other;
    LogPen PenValue;
    LogBrush BrushValue;
    LogFont FontValue;
    std::vector<QRect> RegionValue;
};

enum MapMode {
    MM_TEXT = 1,
    MM_LOMETRIC,
    MM_HIMETRIC,
    MM_LOENGLISH,
    MM_HIENGLISH,
    MM_TWIPS,
    MM_ISOTROPIC,
    MM_ANISOTROPIC
};

// The window/viewport mapping from logical units to the page (the device
// units of the recording).
struct Mapping {
    int Mode = MM_TEXT;
    QPointF WindowOrg{0, 0}, WindowExt{1, 1}, ViewportOrg{0, 0}, ViewportExt{1, 1};

    void SetMapMode(int mode);
    void SetWindowOrg(double x, double y) { WindowOrg = {x, y}; }
    void SetWindowExt(double cx, double cy);
    void SetViewportOrg(double x, double y) { ViewportOrg = {x, y}; }
    void SetViewportExt(double cx, double cy);
    void OffsetWindowOrg(double dx, double dy) { WindowOrg += QPointF(dx, dy); }
    void OffsetViewportOrg(double dx, double dy) { ViewportOrg += QPointF(dx, dy); }
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    // unitsPerMm: device units in a millimetre, for the metric and English modes.
    QTransform ToPage(double unitsPerMm) const;
};

// Binary raster operations (R2_*) of pens and brushes.
constexpr int R2_BLACK = 1, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16;

// Ternary raster operations of blits, by their index (bits 16 to 23 of the
// operation code): a truth table over pattern, source and destination bits.
constexpr std::uint8_t RopSrcCopy = 0xCC, RopPatCopy = 0xF0, RopBlackness = 0x00, RopWhiteness = 0xFF,
                       RopDstInvert = 0x55, RopNop = 0xAA;

// The result of a ternary operation on 32-bit pixels, bit by bit: bit
// (P * 4 + S * 2 + D) of table gives the result bit for those inputs.
std::uint32_t TernaryOp(std::uint8_t table, std::uint32_t p, std::uint32_t s, std::uint32_t d);
// The truth table of a binary raster operation (R2_*) as a ternary one.
std::uint8_t TableOfRop2(int rop2);

// Bits of the text alignment.
constexpr int TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;

class Device {
public:
    // pageToImage maps the page space (device units of the recording) onto
    // the image; unitsPerMm gives the device units in a millimetre for the
    // metric and English map modes.
    Device(QImage& image, const QTransform& pageToImage, double unitsPerMm);
    ~Device();

    // The object table.
    void ResizeObjectTable(std::size_t size);
    // Stores the object in the given slot, or (slot < 0) in the lowest free one.
    void CreateObject(GdiObject object, long slot = -1);
    void SelectObject(std::uint32_t index); // table index, or 0x80000000 | stock object
    void DeleteObject(std::uint32_t index);

    // The object at a table index or a stock object (0x80000000 | number).
    std::optional<GdiObject> Object(std::uint32_t index) const;

    // State.
    Mapping& Map() { return FState.Map; }
    void SetWorldTransform(const QTransform& transform);
    // mode 1 identity, 2 multiply before, 3 multiply after, 4 set.
    void ModifyWorldTransform(const QTransform& transform, int mode);
    void SetTextColor(ColorRef color) { FState.TextColor = color; }
    ColorRef TextColor() const { return FState.TextColor; }
    ColorRef BkColor() const { return FState.BkColor; }
    void SetBkColor(ColorRef color) { FState.BkColor = color; }
    void SetBkMode(int mode) { FState.BkOpaque = mode == 2; }
    void SetPolyFillMode(int mode) { FState.Winding = mode == 2; }
    void SetTextAlign(int align) { FState.TextAlign = align; }
    // Unknown operations draw as a copy.
    void SetRop2(int rop2) { FState.Rop2 = rop2 >= R2_BLACK && rop2 <= R2_WHITE ? rop2 : R2_COPYPEN; }
    void SaveDC();
    void RestoreDC(int which); // negative: relative to the current level

    // Clipping in logical coordinates, or by a region in image pixels.
    void IntersectClipRect(const QRectF& rect);
    void ExcludeClipRect(const QRectF& rect);
    // mode: 1 and, 2 or, 3 xor, 4 diff, 5 copy.
    void SelectClipRegion(const QRegion& region, int mode);
    void RemoveClip() { FState.Clip.reset(); }
    void OffsetClipRegion(QPointF logicalOffset);

    // Regions (rectangles, right and bottom edges excluded) in image pixels.
    QRegion LogicalRegion(const std::vector<QRect>& rects) const { return RegionInImage(rects, LogicalToImage()); }
    QRegion PageRegion(const std::vector<QRect>& rects) const { return RegionInImage(rects, FPageToImage); }
    // Fills with a brush of the object table (or the selected one), under the binary raster operation.
    void FillRegion(const QRegion& region, std::optional<std::uint32_t> brushIndex);
    // A border inside the region, stroke wide and high in logical units.
    void FrameRegion(const QRegion& region, std::uint32_t brushIndex, QSizeF stroke);
    void InvertRegion(const QRegion& region);

    // Drawing in logical coordinates.
    void MoveTo(QPointF point);
    void LineTo(QPointF point);
    void Polyline(const std::vector<QPointF>& points);
    void PolylineTo(const std::vector<QPointF>& points);
    void PolyBezier(const std::vector<QPointF>& points, bool fromCurrent);
    void Polygon(const std::vector<QPointF>& points);
    void PolyPolygon(const std::vector<std::vector<QPointF>>& polygons);
    void Rectangle(const QRectF& rect);
    void RoundRect(const QRectF& rect, double cornerWidth, double cornerHeight);
    void Ellipse(const QRectF& rect);
    enum ArcKind { Arc, ArcTo, Chord, Pie };
    void ArcShape(ArcKind kind, const QRectF& box, QPointF start, QPointF end);
    void SetPixel(QPointF point, ColorRef color);
    // Text at a reference point; options ETO_OPAQUE (2) and ETO_CLIPPED (4)
    // use rect. advances, when there is one for each character, moves each
    // character from the one before (logical units) instead of the font.
    void TextOut(QPointF point, const QString& text, int options, const QRectF& rect,
                 const std::vector<QPointF>& advances = {});
    // A bitmap stretched into dest (logical) from src (bitmap pixels) under
    // a ternary raster operation (its full code) with the brush as pattern.
    void StretchBlt(const QRectF& dest, const QImage* bitmap, const QRectF& src, std::uint32_t rop);
    // As StretchBlt without stretching, under the foreground operation (bits
    // 16 to 23 of rop4) where the mask (see DibKind::Mask), read from maskAt
    // on, has a 1 bit and the background one (bits 24 to 31) where it has a
    // 0 bit or ends; a null mask gives the foreground operation everywhere.
    void MaskBlt(const QRectF& dest, const QImage* bitmap, const QRectF& src, std::uint32_t rop4, const QImage& mask,
                 QPointF maskAt);
    // A bitmap stretched into dest over what is there: its premultiplied
    // alpha (opaque for formats without one) times constantAlpha / 255.
    void AlphaBlend(const QRectF& dest, const QImage& bitmap, const QRectF& src, int constantAlpha);
    // A bitmap stretched into dest, its pixels of the colour key left out.
    void TransparentBlt(const QRectF& dest, const QImage& bitmap, const QRectF& src, ColorRef key);
    // The source rectangle copied onto the parallelogram whose upper-left,
    // upper-right and lower-left corners are given (logical); where the mask,
    // read from maskAt on, has a 0 bit or ends, what is there stays.
    void PlgBlt(const QPointF (&corners)[3], const QImage& bitmap, const QRectF& src, const QImage* mask,
                QPointF maskAt);

    // Paths.
    void BeginPath();
    void EndPath() { FRecording = false; }
    void CloseFigure();
    void FillPath() { DrawPath(true, false); }
    void StrokePath() { DrawPath(false, true); }
    void StrokeAndFillPath() { DrawPath(true, true); }
    void SelectClipPath(int mode);

private:
    struct State {
        LogPen Pen{0, 0, 0};
        LogBrush Brush{0, 0xFFFFFF, 0, {}};
        LogFont Font{};
        ColorRef TextColor = 0, BkColor = 0xFFFFFF;
        bool BkOpaque = true, Winding = false;
        int TextAlign = 0;
        int Rop2 = R2_COPYPEN;
        Mapping Map;
        QTransform World;
        QPointF Position{0, 0};
        std::optional<QPainterPath> Clip; // in image pixels
    };

    QTransform LogicalToImage() const { return FState.World * FState.Map.ToPage(FUnitsPerMm) * FPageToImage; }
    QRegion RegionInImage(const std::vector<QRect>& rects, const QTransform& toImage) const;
    // Sets a painter drawing on the image, or on a layer whose pixel (0, 0)
    // is the image's origin, to the state's transform, clip and background.
    void Prepare(QPainter& painter, QPoint origin = {}) const;
    void ApplyState() { Prepare(FPainter); }
    QPen CurrentPen() const;
    QBrush BrushOf(const LogBrush& logBrush) const;
    QBrush CurrentBrush() const { return BrushOf(FState.Brush); }
    // Paints through paint(painter) on the image, or, under a binary raster
    // operation other than copy, on a layer over box (image pixels) whose
    // painted pixels then go through the operation.
    template <class Paint> void PaintWithRop2(const QRectF& box, Paint paint);
    // Puts the pixels of box that the pattern layer covers through the
    // ternary operation, with the source layer's pixels (if any) as source.
    // With a selector layer, its transparent pixels take backTable instead.
    void Combine(const QRect& box, const QImage& pattern, const QImage* source, std::uint8_t table,
                 const QImage* selector = nullptr, std::uint8_t backTable = 0);
    // The part of the bitmap the source rectangle covers, mirrored as dest
    // and src ask, and the part of dest (logical) it goes to; false when
    // nothing of the source is inside the bitmap.
    static bool SourcePart(const QRectF& dest, const QImage& bitmap, const QRectF& src, QRectF& target,
                           QImage& picture);
    // A blit through the ternary operations onto target (logical), with the
    // brush as pattern and the picture (if any) as source; with a selector
    // (stretched onto selectorTarget), back applies where it is transparent.
    void RasterBlit(const QRectF& target, const QImage& picture, std::uint8_t table, const QImage* selector = nullptr,
                    const QRectF& selectorTarget = {}, std::uint8_t back = 0);
    // Fills (when closed and asked) and strokes a shape, or adds it to the
    // path being recorded.
    void Draw(const QPainterPath& shape, bool closed);
    // Fills and strokes a shape now, as asked.
    void Stroke(const QPainterPath& shape, bool fill, bool stroke);
    void DrawPath(bool fill, bool stroke);
    void IntersectClip(const QPainterPath& imagePath, bool exclude);

    QImage& FImage;
    QPainter FPainter;
    QTransform FPageToImage;
    double FUnitsPerMm;
    State FState;
    std::vector<State> FSaved;
    std::vector<std::optional<GdiObject>> FObjects;
    QPainterPath FPath;
    bool FRecording = false;
};

} // namespace vv::metafile
