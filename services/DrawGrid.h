#pragma once
// TQvDrawGrid: a grid of equal cells whose owner draws every cell; the
// current cell is chosen with the mouse and the arrow keys.
#include <QWidget>

#include <functional>

class QPainter;

namespace vv {

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goDrawFocusSelected = 1u << 4,
};
using TGridOptions = unsigned;

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
using TGridDrawState = unsigned;

class TQvDrawGrid : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Col READ Col WRITE SetCol)
    Q_PROPERTY(int Row READ Row WRITE SetRow)

public:
    static constexpr int DefaultRowHeightValue = 18;

    explicit TQvDrawGrid(QWidget* parent = nullptr);

    int ColCount() const { return FColCount; }
    void SetColCount(int value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int value);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int value);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);
    // False: the owner's OnDrawCell draws every cell and the grid draws no
    // background and no focus rectangle of its own.
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value);

    // The current cell; setting it asks OnSelectCell first.
    int Col() const { return FCol; }
    void SetCol(int value) { FocusCell(value, FRow); }
    int Row() const { return FRow; }
    void SetRow(int value) { FocusCell(FCol, value); }
    // Moves the current cell to (col, row) when OnSelectCell agrees; fires
    // OnClick when it moved.
    void FocusCell(int col, int row);
    int LeftCol() const { return FLeftCol; }
    int TopRow() const { return FTopRow; }

    // A cell's rectangle in the window; empty when it is scrolled away.
    QRect CellRect(int col, int row) const;
    // The cell at a point; false when there is none.
    bool MouseToCell(const QPoint& pos, int& col, int& row) const;

    std::function<void(int col, int row, QPainter& painter, const QRect& rect, TGridDrawState state)> OnDrawCell;
    std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int VertLineWidth(int col) const;
    int HorzLineWidth(int row) const;
    int ColLeft(int col) const;
    int RowTop(int row) const;
    int VisibleColCount() const;
    int VisibleRowCount() const;
    void ScrollInView(int col, int row);
    void ClampCurrent();

    int FColCount = 5;
    int FRowCount = 5;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = DefaultRowHeightValue;
    int FGridLineWidth = 1;
    TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
    bool FDefaultDrawing = true;
    int FCol = 1;
    int FRow = 1;
    int FLeftCol = 1;
    int FTopRow = 1;
};

} // namespace vv
