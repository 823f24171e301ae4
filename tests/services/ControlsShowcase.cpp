// Shows every control of the services on one form, a hint over it and the
// error dialog with its details open, for a look at the drawing:
//   xvfb-run -s "-screen 0 1024x768x24" services_showcase shot
// takes pictures of the screen into shot-hint.png (the form with a hint up)
// and shot-error.png (the error dialog over it) and quits; without an
// argument the form stays up.
#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "services/ComboEdit.h"
#include "services/DrawGrid.h"
#include "services/ErrorDialog.h"
#include "services/HintBubble.h"
#include "services/ShadowLabel.h"
#include "services/Slider.h"
#include "services/SpinEdit.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace vv;

namespace {

TQvLabel* Label(QWidget* parent, int x, int y, const QString& caption) {
    auto* label = new TQvLabel(parent);
    label->SetShadowSize(0);
    label->SetCaption(caption);
    label->move(x, y);
    return label;
}

TQvSpinEdit* Spin(QWidget* parent, QRect bounds, TSpinButtonKind kind, double value) {
    auto* spin = new TQvSpinEdit(parent);
    spin->setGeometry(bounds);
    spin->SetButtonKind(kind);
    spin->SetDecimal(0);
    spin->SetMaxValue(32767);
    spin->SetValue(value);
    return spin;
}

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    InstallErrorDialog();
    app.SetTitle("ZD Gif Vavavezo");
    ConfigureHints(0, 3, false, 2);

    QWidget form;
    form.setWindowTitle("Services controls");
    form.setGeometry(10, 30, 600, 330);

    // Spin edits: the program's standard integer fields, a diagonal and a float one.
    Label(&form, 10, 14, "&Repeat count:")
        ->SetFocusControl(Spin(&form, {110, 10, 70, 21}, TSpinButtonKind::bkStandard, 30000));
    Label(&form, 10, 44, "Delay:");
    Spin(&form, {110, 40, 70, 21}, TSpinButtonKind::bkDiagonal, 15);
    auto* floatSpin = Spin(&form, {110, 70, 70, 21}, TSpinButtonKind::bkDiagonal, 0);
    floatSpin->SetValueType(TValueType::vtFloat);
    floatSpin->SetDecimal(2);
    floatSpin->SetValue(2.5);
    Label(&form, 10, 74, "Float:");

    // Colour fields: ellipsis button, black colour, no typing; a drop-down kind.
    Label(&form, 10, 104, "Background:");
    auto* colour = new TComboEdit(&form);
    colour->setGeometry(110, 100, 120, 21);
    colour->SetDirectInput(false);
    colour->SetGlyphKind(TGlyphKind::gkEllipsis);
    colour->SetButtonWidth(17);
    colour->SetColor(Qt::black);
    auto* dropDown = new TComboEdit(&form);
    dropDown->setGeometry(110, 130, 120, 21);
    dropDown->SetGlyphKind(TGlyphKind::gkDropDown);
    dropDown->setText("Drop down");

    // Sliders: the preview's (lowered bevel, 0 to 10) and a default one with points.
    auto* preview = new TQvSlider(&form);
    preview->setGeometry(10, 170, 220, 32);
    preview->SetMaxValue(10);
    preview->SetIncrement(1);
    preview->SetOptions(0);
    preview->SetBevelStyle(TBevelStyle::bvLowered);
    preview->SetValue(4);
    auto* defaults = new TQvSlider(&form);
    defaults->setGeometry(10, 210, 220, 40);
    defaults->SetValue(70);
    auto* vertical = new TQvSlider(&form);
    vertical->setGeometry(240, 10, 36, 240);
    vertical->SetOrientation(TSliderOrientation::soVertical);
    vertical->SetValue(30);

    // Labels: shadowed, disabled (engraved) and one that shows its control's focus.
    auto* shadowed = Label(&form, 10, 262, "Shadowed label");
    shadowed->SetShadowSize(2);
    shadowed->SetShadowPos(TShadowPosition::spRightBottom);
    shadowed->SetShadowColor(Qt::gray);
    Label(&form, 130, 262, "Disabled label")->setEnabled(false);
    auto* check = new QCheckBox(&form);
    check->move(10, 292);
    auto* focusLabel = Label(&form, 30, 294, "&Looping (focus shown)");
    focusLabel->SetFocusControl(check);
    focusLabel->SetShowFocus(true);

    // The palette grid: 16 x 16 swatches of 15 pixels, drawn by its owner.
    auto* grid = new TQvDrawGrid(&form);
    grid->setGeometry(290, 10, 240, 240);
    grid->SetColCount(16);
    grid->SetRowCount(16);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetDefaultColWidth(15);
    grid->SetDefaultRowHeight(15);
    grid->SetOptions(0);
    grid->SetDefaultDrawing(false);
    grid->OnDrawCell = [grid](int col, int row, QPainter& painter, const QRect& rect, TGridDrawState state) {
        painter.fillRect(rect, QColor::fromHsv((col * 22) % 360, 80 + row * 10, 255 - row * 6));
        if (state & gdSelected) {
            painter.setPen(Qt::black);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.setPen(Qt::white);
            painter.drawRect(rect.adjusted(1, 1, -2, -2));
        }
        Q_UNUSED(grid);
    };
    grid->SetCol(5);
    grid->SetRow(3);

    auto* hinted = new QPushButton("New", &form);
    hinted->setGeometry(290, 270, 75, 25);
    hinted->setToolTip("New");

    form.show();
    QApplication::setActiveWindow(&form);
    check->setFocus();

    const QString shotBase = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    auto shoot = [shotBase](const char* suffix) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(shotBase + suffix);
    };
    QTimer::singleShot(400, &form, [hinted] {
        const QPoint global = hinted->mapToGlobal(QPoint(20, 10));
        QCursor::setPos(global);
        QHelpEvent help(QEvent::ToolTip, QPoint(20, 10), global);
        QApplication::sendEvent(hinted, &help);
    });
    if (shotBase.isEmpty()) return app.exec();
    QTimer::singleShot(700, &app, [shoot] { shoot("-hint.png"); });

    // An exception from a handler brings up the error dialog; open its
    // details, take the picture and quit.
    ErrorDialog->move(620, 380);
    QTimer::singleShot(900, &form, [] { throw EInOutError("Cannot write the file", 5); });
    QTimer::singleShot(1300, &app, [] { ErrorDialog->DetailsBtn->click(); });
    QTimer::singleShot(1800, &app, [shoot] {
        shoot("-error.png");
        QCoreApplication::exit(0);
    });
    return app.exec();
}
