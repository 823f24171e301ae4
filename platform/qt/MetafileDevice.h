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
#include <QTransform>

#include <cstdint>
#include <optional>
#include <vector>

namespace vv::metafile {

using ColorRef = std::uint32_t;   // 0x00BBGGRR

QColor ColorOf(ColorRef color);

struct LogPen {
    int Style = 0;                // PS_* (low byte), end cap and join flags above it
    double Width = 0;             // logical units; 0 draws one pixel wide
    ColorRef Color = 0;
};

struct LogBrush {
    int Style = 0;                // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN/BS_DIBPATTERN
    ColorRef Color = 0;
    int Hatch = 0;
    QImage Pattern;               // for pattern brushes
};

struct LogFont {
    double Height = 0;            // logical units; negative gives the character height
    int Escapement = 0;           // tenths of a degree, counter-clockwise
    int Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    QString Face;
};

// An entry of the object table; regions and palettes are kept as
// placeholders so that selecting and deleting them is harmless.
struct GdiObject {
    enum Kind { Pen, Brush, Font, Other } Type = Other;
    LogPen PenValue;
    LogBrush BrushValue;
    LogFont FontValue;
};

enum MapMode { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };

// Bits of the text alignment.
constexpr int TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;

class Device {
public:
    // pageToImage maps the page space (device units of the recording) onto
    // the image; pixelsPerMm gives the size of a device unit for the metric
    // and English map modes.
    Device(QImage& image, const QTransform& pageToImage, double pixelsPerMm);
    ~Device();

    // The object table.
    void ResizeObjectTable(std::size_t size);
    // Stores the object in the given slot, or (slot < 0) in the lowest free one.
    void CreateObject(GdiObject object, long slot = -1);
    void SelectObject(std::uint32_t index);   // table index, or 0x80000000 | stock object
    void DeleteObject(std::uint32_t index);

    // State.
    void SetMapMode(int mode);
    void SetWindowOrg(double x, double y);
    void SetWindowExt(double cx, double cy);
    void SetViewportOrg(double x, double y);
    void SetViewportExt(double cx, double cy);
    void OffsetWindowOrg(double dx, double dy);
    void OffsetViewportOrg(double dx, double dy);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void SetWorldTransform(const QTransform& transform);
    // mode 1 identity, 2 multiply before, 3 multiply after, 4 set.
    void ModifyWorldTransform(const QTransform& transform, int mode);
    void SetTextColor(ColorRef color) { FState.TextColor = color; }
    void SetBkColor(ColorRef color) { FState.BkColor = color; }
    void SetBkMode(int mode) { FState.BkOpaque = mode == 2; }
    void SetPolyFillMode(int mode) { FState.Winding = mode == 2; }
    void SetTextAlign(int align) { FState.TextAlign = align; }
    void SaveDC();
    void RestoreDC(int which);   // negative: relative to the current level

    // Clipping in logical coordinates, or by a region in page coordinates.
    void IntersectClipRect(const QRectF& rect);
    void ExcludeClipRect(const QRectF& rect);
    // mode: 1 and, 2 or, 3 xor, 4 diff, 5 copy; an empty region with copy removes the clip.
    void SelectClipRegion(const std::vector<QRect>& pageRects, int mode);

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
    // Text at a reference point; options ETO_OPAQUE (2) and ETO_CLIPPED (4) use rect.
    void TextOut(QPointF point, const QString& text, int options, const QRectF& rect);
    // A bitmap stretched into dest (logical) from src (bitmap pixels), or,
    // without a bitmap, the brush or a raster-operation colour into dest.
    void StretchBlt(const QRectF& dest, const QImage* bitmap, const QRectF& src, std::uint32_t rop);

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
        int Mode = MM_TEXT;
        QPointF WindowOrg{0, 0}, WindowExt{1, 1}, ViewportOrg{0, 0}, ViewportExt{1, 1};
        QTransform World;
        QPointF Position{0, 0};
        std::optional<QPainterPath> Clip;   // in image pixels
    };

    QTransform PageTransform() const;
    QTransform LogicalToImage() const { return FState.World * PageTransform() * FPageToImage; }
    void ApplyState();
    QPen CurrentPen() const;
    QBrush CurrentBrush() const;
    // Fills (when closed and asked) and strokes a shape, or adds it to the
    // path being recorded.
    void Draw(const QPainterPath& shape, bool closed);
    void DrawPath(bool fill, bool stroke);
    void IntersectClip(const QPainterPath& imagePath, bool exclude);

    QImage& FImage;
    QPainter FPainter;
    QTransform FPageToImage;
    double FPixelsPerMm;
    State FState;
    std::vector<State> FSaved;
    std::vector<std::optional<GdiObject>> FObjects;
    QPainterPath FPath;
    bool FRecording = false;
};

} // namespace vv::metafile
