/*
 * A grid of equal-sized cells. Leading fixed columns and rows stay in place; the rest scroll,
 * starting at FLeftCol and FTopRow. ColLeft and RowTop turn indices into pixels, and painting, hit
 * testing and scrolling are all built on them. The current cell moves only through FocusCell,
 * which asks OnSelectCell, scrolls the cell into view and fires OnClick. The count and fixed-count
 * setters keep the current cell and scroll position inside the scrollable part through
 * ClampCurrent.
 */
#include "DrawGrid.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace vv {

TQvDrawGrid::TQvDrawGrid(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole widget first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQvDrawGrid::SetColCount(int value) {
    FColCount = std::max(1, value);
    // At least one scrollable column is kept: with 3 columns, FixedCols is cut to at most 2.
    FFixedCols = std::min(FFixedCols, FColCount - 1);
    ClampCurrent();
}

void TQvDrawGrid::SetRowCount(int value) {
    FRowCount = std::max(1, value);
    FFixedRows = std::min(FFixedRows, FRowCount - 1);
    ClampCurrent();
}

void TQvDrawGrid::SetFixedCols(int value) {
    FFixedCols = std::clamp(value, 0, FColCount - 1);
    // A new fixed count puts both the current column and the scroll position at the first
    // scrollable column.
    FCol = FLeftCol = FFixedCols;
    ClampCurrent();
}

void TQvDrawGrid::SetFixedRows(int value) {
    FFixedRows = std::clamp(value, 0, FRowCount - 1);
    FRow = FTopRow = FFixedRows;
    ClampCurrent();
}

void TQvDrawGrid::SetDefaultColWidth(int value) {
    FDefaultColWidth = std::max(0, value);
    update();
}

void TQvDrawGrid::SetDefaultRowHeight(int value) {
    FDefaultRowHeight = std::max(0, value);
    update();
}

void TQvDrawGrid::SetGridLineWidth(int value) {
    FGridLineWidth = std::max(0, value);
    update();
}

void TQvDrawGrid::SetOptions(TGridOptions value) {
    FOptions = value;
    update();
}

void TQvDrawGrid::SetDefaultDrawing(bool value) {
    FDefaultDrawing = value;
    update();
}

void TQvDrawGrid::ClampCurrent() {
    // The current and first-visible indices stay within FixedCols/FixedRows .. Count - 1, so
    // neither is ever a fixed cell.
    FCol = std::clamp(FCol, FFixedCols, FColCount - 1);
    FRow = std::clamp(FRow, FFixedRows, FRowCount - 1);
    FLeftCol = std::clamp(FLeftCol, FFixedCols, FColCount - 1);
    FTopRow = std::clamp(FTopRow, FFixedRows, FRowCount - 1);
    update();
}

int TQvDrawGrid::VertLineWidth(int col) const {
    // Fixed and scrolling cells switch their lines on by separate options; a line that is off
    // takes no room.
    const unsigned option = col < FFixedCols ? goFixedVertLine : goVertLine;
    return (FOptions & option) ? FGridLineWidth : 0;
}

int TQvDrawGrid::HorzLineWidth(int row) const {
    const unsigned option = row < FFixedRows ? goFixedHorzLine : goHorzLine;
    return (FOptions & option) ? FGridLineWidth : 0;
}

int TQvDrawGrid::ColLeft(int col) const {
    const int fixedStep = FDefaultColWidth + VertLineWidth(0);
    if (col < FFixedCols) return col * fixedStep;
    return FFixedCols * fixedStep + (col - FLeftCol) * (FDefaultColWidth + VertLineWidth(FFixedCols));
}

int TQvDrawGrid::RowTop(int row) const {
    const int fixedStep = FDefaultRowHeight + HorzLineWidth(0);
    if (row < FFixedRows) return row * fixedStep;
    return FFixedRows * fixedStep + (row - FTopRow) * (FDefaultRowHeight + HorzLineWidth(FFixedRows));
}

int TQvDrawGrid::VisibleColCount() const {
    const int step = FDefaultColWidth + VertLineWidth(FFixedCols);
    // Only whole cells after FLeftCol are counted, with at least 1. For example, a 400-wide widget
    // gives (400 - 65) / 65 = 5; a zero step also gives 1.
    return step > 0 ? std::max(1, (width() - ColLeft(FLeftCol)) / step) : 1;
}

int TQvDrawGrid::VisibleRowCount() const {
    const int step = FDefaultRowHeight + HorzLineWidth(FFixedRows);
    return step > 0 ? std::max(1, (height() - RowTop(FTopRow)) / step) : 1;
}

QRect TQvDrawGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return QRect();
    // Scrollable cells before the first visible one are scrolled away and get an empty rectangle.
    if ((col >= FFixedCols && col < FLeftCol) || (row >= FFixedRows && row < FTopRow)) return QRect();
    const QRect r(ColLeft(col), RowTop(row), FDefaultColWidth, FDefaultRowHeight);
    // A cell counts as visible when its top-left corner lies in the widget, even if the cell is
    // clipped.
    return r.left() < width() && r.top() < height() ? r : QRect();
}

bool TQvDrawGrid::MouseToCell(const QPoint& pos, int& col, int& row) const {
    col = row = -1;
    for (int c = 0; c < FColCount; ++c) {
        // The search jumps from the fixed columns straight to FLeftCol and stops at the first
        // column starting past the point. A point on a grid line falls in no cell.
        if (c == FFixedCols) c = FLeftCol;
        const int left = ColLeft(c);
        if (left > pos.x()) break;
        if (pos.x() < left + FDefaultColWidth) {
            col = c;
            break;
        }
    }
    for (int r = 0; r < FRowCount; ++r) {
        if (r == FFixedRows) r = FTopRow;
        const int top = RowTop(r);
        if (top > pos.y()) break;
        if (pos.y() < top + FDefaultRowHeight) {
            row = r;
            break;
        }
    }
    return col >= 0 && row >= 0;
}

// Fixed cells never scroll. Otherwise the first visible column or row moves just far enough to
// bring the cell to the near or far edge.
void TQvDrawGrid::ScrollInView(int col, int row) {
    if (col >= FFixedCols) {
        if (col < FLeftCol)
            FLeftCol = col;
        else if (col >= FLeftCol + VisibleColCount())
            FLeftCol = col - VisibleColCount() + 1;
    }
    if (row >= FFixedRows) {
        if (row < FTopRow)
            FTopRow = row;
        else if (row >= FTopRow + VisibleRowCount())
            FTopRow = row - VisibleRowCount() + 1;
    }
}

void TQvDrawGrid::FocusCell(int col, int row) {
    col = std::clamp(col, FFixedCols, FColCount - 1);
    row = std::clamp(row, FFixedRows, FRowCount - 1);
    // The cell is clamped first, so OnSelectCell and OnClick fire only when it really changes.
    if (col == FCol && row == FRow) return;
    bool canSelect = true;
    // The handler may set canSelect to false to veto the move.
    if (OnSelectCell) OnSelectCell(col, row, canSelect);
    if (!canSelect) return;
    FCol = col;
    FRow = row;
    ScrollInView(col, row);
    update();
    if (OnClick) OnClick();
}

void TQvDrawGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QColor lineColor = palette().color(QPalette::Mid);
    auto paintCell = [&](int col, int row) {
        const QRect r = CellRect(col, row);
        if (r.isEmpty()) return;
        if (const int lw = VertLineWidth(col))
            painter.fillRect(r.right() + 1, r.top(), lw, r.height() + HorzLineWidth(row), lineColor);
        if (const int lh = HorzLineWidth(row)) painter.fillRect(r.left(), r.bottom() + 1, r.width(), lh, lineColor);
        TGridDrawState state = 0;
        if (col < FFixedCols || row < FFixedRows)
            state |= gdFixed;
        else if (col == FCol && row == FRow)
            state |= gdSelected | (hasFocus() ? unsigned(gdFocused) : 0u);
        if (FDefaultDrawing) {
            // When focused, the selected cell gets the highlight only with goDrawFocusSelected and
            // otherwise keeps the base colour plus the focus rectangle. When unfocused, it is
            // always highlighted.
            const QBrush brush = (state & gdFixed) ? palette().button()
                                 : (state & gdSelected) && (!(state & gdFocused) || (FOptions & goDrawFocusSelected))
                                     ? palette().highlight()
                                     : palette().base();
            painter.fillRect(r, brush);
        }
        if (OnDrawCell) {
            painter.save();
            // The clip keeps owner drawing inside the cell's rectangle, and save/restore stops the
            // owner's painter changes from reaching the next cell.
            painter.setClipRect(r);
            OnDrawCell(col, row, painter, r, state);
            painter.restore();
        }
        if (FDefaultDrawing && (state & gdFocused)) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = r;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    };
    for (int row = 0; row < FRowCount; ++row) {
        // Rows jump from the fixed ones to FTopRow, as in MouseToCell; the loops stop at the first
        // row or column starting outside the widget.
        if (row == FFixedRows) row = FTopRow;
        if (RowTop(row) >= height()) break;
        for (int col = 0; col < FColCount; ++col) {
            if (col == FFixedCols) col = FLeftCol;
            if (ColLeft(col) >= width()) break;
            paintCell(col, row);
        }
    }
}

void TQvDrawGrid::mousePressEvent(QMouseEvent* event) {
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    int col, row;
    // Only scrollable cells can become current by mouse; a click on a fixed cell only takes focus.
    if (MouseToCell(event->position().toPoint(), col, row) && col >= FFixedCols && row >= FFixedRows)
        FocusCell(col, row);
}

void TQvDrawGrid::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the left button held moves the current cell along.
    if (!(event->buttons() & Qt::LeftButton)) return;
    int col, row;
    if (MouseToCell(event->position().toPoint(), col, row) && col >= FFixedCols && row >= FFixedRows)
        FocusCell(col, row);
}

void TQvDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click selects like any press, then reports.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TQvDrawGrid::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int col = FCol, row = FRow;
    switch (event->key()) {
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_PageUp: row -= VisibleRowCount(); break;
    case Qt::Key_PageDown: row += VisibleRowCount(); break;
    // Home and End go to the first scrollable or last column, or with Ctrl to the first scrollable
    // or last row. FocusCell clamps moves that overshoot, such as PageDown past the end.
    case Qt::Key_Home: ctrl ? row = FFixedRows : col = FFixedCols; break;
    case Qt::Key_End: ctrl ? row = FRowCount - 1 : col = FColCount - 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    FocusCell(col, row);
    event->accept();
}

void TQvDrawGrid::focusInEvent(QFocusEvent* event) {
    // The focused flag changes how the current cell looks, so the grid repaints when focus comes
    // or goes.
    update();
    QWidget::focusInEvent(event);
}

void TQvDrawGrid::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

} // namespace vv
