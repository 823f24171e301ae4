/*
 * Lets the user pick a colour from a palette in a modal dialog. SelectPaletteColor builds a
 * TPaletteForm, and LoadPalette copies up to 256 entries and sizes the grid and the window to fit
 * them. FindColorCell puts the focus on the entry nearest the starting colour, and after OK,
 * CellColor reads the focused cell. ColorGridDrawCell paints every cell as a framed well filled
 * with its entry's colour; cells past the palette show a mid-grey filler.
 */
#include "editor/PalettePicker.h"

#include "platform/qt/Application.h"
#include "services/DrawGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace vv {

namespace {

constexpr int RightPanelWidth = 95;
constexpr int GridBorder = 5;
constexpr std::uint8_t FillerByte = 128;

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

} // namespace

// Builds the grid at a default 16x16 of 15-pixel cells, next to a fixed-width column holding OK
// and Cancel; LoadPalette later sets the grid's real size.
TPaletteForm::TPaletteForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Palette"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);
    resize(339, 253);

    GridPanel = new QWidget(this);
    GridPanel->setObjectName(QStringLiteral("GridPanel"));
    ColorGrid = new TQvDrawGrid(GridPanel);
    ColorGrid->setObjectName(QStringLiteral("ColorGrid"));
    auto* gridLayout = new QHBoxLayout(GridPanel);
    gridLayout->setContentsMargins(GridBorder, GridBorder, GridBorder, GridBorder);
    gridLayout->addWidget(ColorGrid);
    ColorGrid->SetFixedCols(0);
    ColorGrid->SetFixedRows(0);
    ColorGrid->SetColCount(16);
    ColorGrid->SetRowCount(16);
    ColorGrid->SetDefaultColWidth(15);
    ColorGrid->SetDefaultRowHeight(15);
    ColorGrid->SetGridLineWidth(0);
    ColorGrid->SetOptions(0);
    ColorGrid->SetDefaultDrawing(false);
    // Default drawing is off, so ColorGridDrawCell paints each cell entirely; only whether the
    // cell has focus is passed on.
    ColorGrid->OnDrawCell = [this](int column, int row, QPainter& painter, const QRect& rect, TGridDrawState state) {
        ColorGridDrawCell(painter, column, row, rect, (state & gdFocused) != 0);
    };

    RightPanel = new QWidget(this);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->setFixedWidth(RightPanelWidth);
    OkBtn = new QPushButton(QStringLiteral("OK"), RightPanel);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setGeometry(10, 8, 75, 25);
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), RightPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(10, 40, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GridPanel);
    layout->addWidget(RightPanel);
}

void TPaletteForm::LoadPalette(const TPaletteEntries* palette) {
    FPalette = palette;
    // A null palette gives no entries, so every slot holds the filler.
    FEntryCount = palette ? std::min<int>(static_cast<int>(palette->size()), 256) : 0;
    for (int i = 0; i < FEntryCount; ++i) FEntries[i] = (*palette)[i];
    for (int i = FEntryCount; i < 256; ++i) FEntries[i] = TRGBQuad{FillerByte, FillerByte, FillerByte, FillerByte};

    int columns = 16, rows = 0, cell = 18;
    // With more than 16 entries there are 16 columns of 18 pixels and enough rows for all of them:
    // 40 entries give 40 / 16 = 2 rows, plus 1 for the remainder, so 3 rows. Up to 16 entries fill
    // a larger grid of 8x2 cells, each 31 pixels.
    if (FEntryCount > 16) {
        rows = FEntryCount / 16 + (FEntryCount % 16 > 0 ? 1 : 0);
    } else {
        columns = 8;
        rows = 2;
        cell = 31;
    }
    ColorGrid->SetColCount(columns);
    ColorGrid->SetRowCount(rows);
    ColorGrid->SetDefaultColWidth(cell);
    ColorGrid->SetDefaultRowHeight(cell);
    // The grid's inside is exactly the cells; the window grows around it.
    const QSize frame = ColorGrid->size() - ColorGrid->contentsRect().size();
    ColorGrid->setFixedSize(columns * cell + frame.width(), rows * cell + frame.height());
    // The window is the grid plus its border on both sides, plus the right panel's width.
    setFixedSize(ColorGrid->width() + 2 * GridBorder + RightPanelWidth, ColorGrid->height() + 2 * GridBorder);
}

QPoint TPaletteForm::FindColorCell(TColor color) const {
    // Returns (-1, -1) when there is no palette, no entry, or the colour clNone; the caller clamps
    // this to the top-left cell.
    if (!FPalette || FEntryCount == 0 || color == clNone) return QPoint(-1, -1);
    const TColor rgb = ColorToRGB(color);
    int best = 0;
    // A distance of -1 means no candidate yet; the strict < keeps the first of several equally
    // near entries (squared RGB distance).
    long bestDistance = -1;
    for (int i = 0; i < FEntryCount; ++i) {
        const long dr = long(FEntries[i].Red) - GetRValue(rgb);
        const long dg = long(FEntries[i].Green) - GetGValue(rgb);
        const long db = long(FEntries[i].Blue) - GetBValue(rgb);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // The entry index becomes a cell using the current column count: index 37 in 16 columns is row
    // 2, column 5.
    const int columns = ColorGrid->ColCount();
    const int row = best / columns;
    return QPoint(best - row * columns, row);
}

TColor TPaletteForm::CellColor(int row, int column) const {
    const int index = column + row * ColorGrid->ColCount();
    // Any cell past the loaded entries, inside the 256 or beyond them, shows the filler grey.
    if (index < 0 || index >= 256) return RGB(FillerByte, FillerByte, FillerByte);
    return RGB(FEntries[index].Red, FEntries[index].Green, FEntries[index].Blue);
}

void TPaletteForm::ColorGridDrawCell(QPainter& painter, int column, int row, const QRect& rect, bool focused) {
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Button));
    painter.setBrush(colours.color(QPalette::Window));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    // A sunken frame two pixels wide inside the cell.
    const QRect frame = rect.adjusted(1, 1, -1, -1);
    // Each pass moves in one pixel; its top and left edges are drawn in the dark colour and its
    // bottom and right edges in the light colour.
    for (int i = 0; i < 2; ++i) {
        const QRect r = frame.adjusted(i, i, -i, -i);
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(r.topLeft(), QPoint(r.right() - 1, r.top()));
        painter.drawLine(r.topLeft(), QPoint(r.left(), r.bottom() - 1));
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(QPoint(r.left(), r.bottom()), r.bottomRight());
        painter.drawLine(QPoint(r.right(), r.top()), r.bottomRight());
    }
    // The entry's colour fills what remains inside the two-pixel frame.
    const QRect inside = frame.adjusted(2, 2, -2, -2);
    painter.fillRect(inside, ToQColor(CellColor(row, column)));
    if (focused) {
        // The focused cell gets a dotted rectangle one pixel inside its colour.
        const QRect focus = inside.adjusted(1, 1, -1, -1);
        painter.setPen(QPen(colours.color(QPalette::Base), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(focus.adjusted(0, 0, -1, -1));
    }
}

TColor SelectPaletteColor(const TPaletteEntries* palette, TColor color) {
    // With no entries there is nothing to pick, so the function beeps and returns the colour
    // unchanged.
    if (!palette || palette->empty()) {
        Beep();
        return color;
    }
    TPaletteForm form(QApplication::activeWindow());
    form.LoadPalette(palette);
    // Centred on the screen, not over its owner window.
    if (const QScreen* screen = form.screen()) form.move(screen->geometry().center() - form.rect().center());
    const QPoint cell = form.FindColorCell(color);
    // Without a matching entry (a colour of none) the top-left cell stays current.
    form.ColorGrid->FocusCell(std::max(cell.x(), 0), std::max(cell.y(), 0));
    form.ColorGrid->setFocus();
    // Cancel or closing the dialog returns the starting colour; OK returns the focused cell's
    // colour, which may be the filler grey.
    if (form.exec() != QDialog::Accepted) return color;
    return form.CellColor(form.ColorGrid->Row(), form.ColorGrid->Col());
}

} // namespace vv
