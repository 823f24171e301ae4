/*
 * Tests the owner-drawn grid set up like the palette picker: which cells the owner is asked to
 * draw and where, how mouse clicks and keys move the current cell, and how the select-cell
 * callback can veto a move. GridForm builds a fresh window for each test, shows and activates it,
 * and counts OnClick and OnDblClick calls. It leaves focus on a separate line edit, so the grid
 * starts unfocused.
 */
#include "ControlsTestSupport.h"
#include "ControlsTests.h"

#include "services/DrawGrid.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <map>

using namespace vv;

namespace {

// The palette picker's grid: 16 x 16 cells of 15 x 15 pixels, no fixed cells,
// no lines, drawn by its owner.
struct GridForm {
    QWidget window;
    TQvDrawGrid* grid;
    QLineEdit* other;
    int clicks = 0;
    int doubleClicks = 0;
    GridForm() {
        window.resize(300, 300);
        grid = new TQvDrawGrid(&window);
        grid->setGeometry(10, 10, 240, 240);
        grid->SetColCount(16);
        grid->SetRowCount(16);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetDefaultColWidth(15);
        grid->SetDefaultRowHeight(15);
        grid->SetOptions(0);
        grid->SetDefaultDrawing(false);
        grid->OnClick = [this] { ++clicks; };
        grid->OnDblClick = [this] { ++doubleClicks; };
        other = new QLineEdit(&window);
        other->setGeometry(10, 260, 100, 21);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        // Focus starts away from the grid, so mouseAndKeysSelect can check that a click gives the
        // grid focus.
        other->setFocus();
    }
};

} // namespace

void DrawGridTest::ownerDrawsEveryCell() {
    GridForm form;
    std::map<std::pair<int, int>, QRect> cells;
    TGridDrawState focusedState = 0;
    form.grid->OnDrawCell = [&](int col, int row, QPainter& painter, const QRect& rect, TGridDrawState state) {
        cells[{col, row}] = rect;
        if (state & gdSelected) focusedState = state;
        painter.fillRect(rect, QColor(col * 16, row * 16, 0));
    };
    form.grid->setFocus();
    const QImage shot = form.grid->grab().toImage();
    QCOMPARE(int(cells.size()), 256);
    // Cells are 15 pixels wide and high with no lines, so column 3, row 5 starts at 3*15=45,
    // 5*15=75.
    QCOMPARE(cells[std::make_pair(3, 5)], QRect(45, 75, 15, 15));
    QCOMPARE(cells[std::make_pair(15, 15)], QRect(225, 225, 15, 15));
    // The current cell 0,0 is drawn while the grid has focus, so it carries both flags.
    QCOMPARE(focusedState, TGridDrawState(gdSelected | gdFocused));
    // Only the owner's drawing: no lines, no focus rectangle of the grid.
    QCOMPARE(QColor(shot.pixel(0, 0)), QColor(0, 0, 0));
    QCOMPARE(QColor(shot.pixel(14, 14)), QColor(0, 0, 0));
    // Pixel x=15 already belongs to column 1, filled with red 16, so no line sits between the
    // cells.
    QCOMPARE(QColor(shot.pixel(15, 14)), QColor(16, 0, 0));
    // The last pixel lies in cell 15,15, filled with 15*16=240 in red and green.
    QCOMPARE(QColor(shot.pixel(239, 239)), QColor(240, 240, 0));
}

void DrawGridTest::mouseAndKeysSelect() {
    GridForm form;
    QCOMPARE(form.grid->Col(), 0);
    QTest::mouseClick(form.grid, Qt::LeftButton, {}, QPoint(100, 50));
    QVERIFY(form.grid->hasFocus());
    // The point 100,50 falls in column 100/15=6 and row 50/15=3.
    QCOMPARE(form.grid->Col(), 6);
    QCOMPARE(form.grid->Row(), 3);
    QCOMPARE(form.clicks, 1);
    QTest::keyClick(form.grid, Qt::Key_Right);
    QTest::keyClick(form.grid, Qt::Key_Down);
    QCOMPARE(form.grid->Col(), 7);
    QCOMPARE(form.grid->Row(), 4);
    QTest::keyClick(form.grid, Qt::Key_End);
    QCOMPARE(form.grid->Col(), 15);
    QTest::keyClick(form.grid, Qt::Key_Right); // stays at the edge
    QCOMPARE(form.grid->Col(), 15);
    // A double click at 5,5 also moves the current cell to 0,0 before OnDblClick is counted.
    QTest::mouseDClick(form.grid, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(form.doubleClicks, 1);
    QCOMPARE(form.grid->Col(), 0);
    QCOMPARE(form.grid->Row(), 0);
}

void DrawGridTest::selectCellCanRefuse() {
    GridForm form;
    form.grid->OnSelectCell = [](int col, int, bool& canSelect) { canSelect = col != 2; };
    QTest::mouseClick(form.grid, Qt::LeftButton, {}, QPoint(35, 5));
    // x=35 falls in column 35/15=2, which the handler refuses, so the current cell stays at 0 and
    // OnClick is not fired.
    QCOMPARE(form.grid->Col(), 0);
    QCOMPARE(form.clicks, 0);
    QTest::mouseClick(form.grid, Qt::LeftButton, {}, QPoint(50, 5));
    QCOMPARE(form.grid->Col(), 3);
    // A grid with fixed cells and lines places cells after them.
    TQvDrawGrid grid;
    grid.resize(300, 200);
    // The expected rectangle matches one fixed column of 64 pixels plus a 1-pixel line (x=65) and
    // one fixed row of 18 plus a line (y=19).
    QCOMPARE(grid.CellRect(1, 1), QRect(65, 19, 64, 18));
    int col = -1, row = -1;
    QVERIFY(grid.MouseToCell(QPoint(70, 20), col, row));
    QCOMPARE(col, 1);
    QCOMPARE(row, 1);
    // x=64 is the 1-pixel line between column 0 (0 to 63) and column 1 (from 65), so MouseToCell
    // reports no cell.
    QVERIFY(!grid.MouseToCell(QPoint(64, 20), col, row)); // on the line
}
