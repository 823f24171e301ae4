// The palette picker: grid layout by palette size, filler cells, the colour
// chosen with OK, Enter and Esc, and the cases without a palette.
#include "EditorTestSupport.h"

#include "editor/PalettePicker.h"
#include "services/DrawGrid.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace vv {

namespace {

// Entry i is (i, i, 255 - i), so every entry differs and is easy to predict; for example entry 17
// is RGB(17, 17, 238). Counts up to 256 keep each value in byte range.
TPaletteEntries GrayRamp(int count) {
    TPaletteEntries palette;
    for (int i = 0; i < count; ++i) {
        TRGBQuad entry;
        entry.Red = std::uint8_t(i);
        entry.Green = std::uint8_t(i);
        entry.Blue = std::uint8_t(255 - i);
        palette.push_back(entry);
    }
    return palette;
}

// Opens the picker on palette and colour, lets act work on the open window,
// and returns the colour chosen.
TColor Pick(const TPaletteEntries* palette, TColor color, const std::function<void(TPaletteForm&)>& act) {
    // The handler is armed before SelectPaletteColor because the picker is modal. Any other modal
    // is closed.
    WhenModal([act](QWidget* modal) {
        if (auto* form = qobject_cast<TPaletteForm*>(modal))
            act(*form);
        else
            modal->close();
    });
    return SelectPaletteColor(palette, color);
}

} // namespace

class PalettePickerTest : public QObject {
    Q_OBJECT

private slots:
    void gridFollowsPaletteSize_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cell");
        // Above 16 entries the grid has 16 columns of 18-pixel cells. With 16 or fewer it has 8
        // columns of 31 pixels, and even 2 entries still get 2 rows.
        QTest::newRow("256 colours") << 256 << 16 << 16 << 18;
        QTest::newRow("20 colours") << 20 << 16 << 2 << 18;
        QTest::newRow("16 colours") << 16 << 8 << 2 << 31;
        QTest::newRow("2 colours") << 2 << 8 << 2 << 31;
    }
    void gridFollowsPaletteSize() {
        QFETCH(int, entries);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, cell);
        const TPaletteEntries palette = GrayRamp(entries);
        TPaletteForm form(nullptr);
        form.LoadPalette(&palette);
        QCOMPARE(form.ColorGrid->ColCount(), columns);
        QCOMPARE(form.ColorGrid->RowCount(), rows);
        QCOMPARE(form.ColorGrid->DefaultColWidth(), cell);
        QCOMPARE(form.ColorGrid->DefaultRowHeight(), cell);
        // The grid is exactly cells times size, for example 16 × 18 = 288 wide.
        QCOMPARE(form.ColorGrid->size(), QSize(columns * cell, rows * cell));
        // Cells past the palette are gray fillers.
        const int last = columns * rows - 1;
        QCOMPARE(form.CellColor(last / columns, last % columns),
                 entries > last ? RGB(std::uint8_t(last), std::uint8_t(last), std::uint8_t(255 - last))
                                : RGB(128, 128, 128));
    }

    void findsNearestCell() {
        const TPaletteEntries palette = GrayRamp(20);
        TPaletteForm form(nullptr);
        form.LoadPalette(&palette);
        // With 16 columns, entry 17 sits at column 1, row 1.
        QCOMPARE(form.FindColorCell(RGB(17, 17, 238)), QPoint(1, 1)); // entry 17, exact
        // Entry 3 (3, 3, 252) differs by 0, 1 and 2, while entry 2 (2, 2, 253) differs by 1, 0 and
        // 3. So entry 3 is nearest.
        QCOMPARE(form.FindColorCell(RGB(3, 2, 250)), QPoint(3, 0));   // nearest is entry 3
        // clNone matches no cell.
        QCOMPARE(form.FindColorCell(clNone), QPoint(-1, -1));
    }

    void okTakesCurrentCellAndFillerIsGray() {
        const TPaletteEntries palette = GrayRamp(2);
        const TColor chosen = Pick(&palette, RGB(1, 1, 254), [](TPaletteForm& form) {
            // RGB(1, 1, 254) is entry 1.
            QCOMPARE(form.ColorGrid->Col(), 1); // the colour passed in is current at first
            // Only two entries exist, so this cell lies past them.
            form.ColorGrid->FocusCell(5, 1);    // a filler cell
            form.OkBtn->click();
        });
        QCOMPARE(chosen, RGB(128, 128, 128));
    }

    void keysChooseAndCancel() {
        const TPaletteEntries palette = GrayRamp(256);
        // Starts on entry 0. Right moves to column 1 and Down to row 1, giving cell 17: RGB(17,
        // 17, 238).
        const TColor enter = Pick(&palette, RGB(0, 0, 255), [](TPaletteForm& form) {
            QTest::keyClick(form.ColorGrid, Qt::Key_Right);
            QTest::keyClick(form.ColorGrid, Qt::Key_Down);
            QTest::keyClick(form.ColorGrid, Qt::Key_Return);
        });
        QCOMPARE(enter, RGB(17, 17, 238));
        // Without a colour, the first cell is current. Esc returns the colour passed in, despite
        // the move.
        const TColor escape = Pick(&palette, clNone, [](TPaletteForm& form) {
            QCOMPARE(QPoint(form.ColorGrid->Col(), form.ColorGrid->Row()), QPoint(0, 0));
            QTest::keyClick(form.ColorGrid, Qt::Key_Right);
            QTest::keyClick(form.ColorGrid, Qt::Key_Escape);
        });
        QCOMPARE(escape, clNone);
    }

    void opensCentredOnTheScreen() {
        // The owner window sits in the screen's corner.
        QWidget owner;
        // The owner sits in the screen's corner, so centring on the owner would fail the check.
        owner.setGeometry(0, 0, 200, 150);
        owner.show();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        const TPaletteEntries palette = GrayRamp(256);
        QRect placed;
        Pick(&palette, clNone, [&placed](TPaletteForm& form) {
            placed = form.geometry();
            form.CancelBtn->click();
        });
        const QPoint screenCentre = owner.screen()->geometry().center();
        QVERIFY2(NearlyCentred(placed, screenCentre),
                 qPrintable(QStringLiteral("picker at %1,%2").arg(placed.x()).arg(placed.y())));
    }

    void withoutPaletteReturnsColourUnchanged() {
        // No handler is armed, so these calls return without the picker waiting for input.
        QCOMPARE(SelectPaletteColor(nullptr, RGB(1, 2, 3)), RGB(1, 2, 3));
        const TPaletteEntries empty;
        QCOMPARE(SelectPaletteColor(&empty, clNone), clNone);
    }
};

static TRegisterTest<PalettePickerTest> registration;

} // namespace vv

#include "PalettePickerTest.moc"
