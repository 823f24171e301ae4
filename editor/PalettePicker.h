#pragma once
// The palette picker: a small modal window with a grid of the palette's
// colours, from which the background and transparent colours are chosen.
#include "platform/core/Graphics.h"

#include <QDialog>

#include <array>

class QPainter;
class QPushButton;
class QWidget;

namespace vv {

class TQvDrawGrid;

class TPaletteForm : public QDialog {
    Q_OBJECT

public:
    explicit TPaletteForm(QWidget* owner);

    void LoadPalette(const TPaletteEntries* palette);
    // The cell of the palette entry nearest to a colour; (-1, -1) when none.
    QPoint FindColorCell(TColor color) const;
    TColor CellColor(int row, int column) const;
    int EntryCount() const { return FEntryCount; }

    QWidget* RightPanel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QWidget* GridPanel;
    TQvDrawGrid* ColorGrid;

private:
    void ColorGridDrawCell(QPainter& painter, int column, int row, const QRect& rect, bool focused);

    std::array<TRGBQuad, 256> FEntries{};
    const TPaletteEntries* FPalette = nullptr;
    int FEntryCount = 0;
};

// Lets the user choose one of the palette's colours; returns colour itself
// when there is no palette (after a beep) or the user cancels.
TColor SelectPaletteColor(const TPaletteEntries* palette, TColor color);

} // namespace vv
