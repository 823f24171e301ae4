/*
 * A line edit whose right end holds a button inside a plain holder widget. PlaceButton sizes and
 * shows or hides that holder and reserves a right text margin for it; it runs after every change
 * of width, glyph kind or widget size. The glyph setters go through UpdateGlyph, which may change
 * FButtonWidth before placing the button. Both a button click and the click key end in
 * EditButtonClick, which does nothing while ReadOnly is set.
 */
#include "ComboEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionFrame>

#include <algorithm>

namespace vv {

namespace {
constexpr int DefaultButtonWidth = 21;

// A monochrome picture as a glyph: its white pixels show the button face.
QImage MonochromeToGlyph(const QImage& mono) {
    // ARGB32 gives every pixel full alpha. Pixels whose RGB is pure white, alpha ignored, are then
    // set to 0, which is fully transparent.
    QImage glyph = mono.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < glyph.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x)
            if ((row[x] & 0xFFFFFFu) == 0xFFFFFFu) row[x] = 0;
    }
    return glyph;
}
} // namespace

TEditButton::TEditButton(QWidget* parent) : TQvSpeedButton(parent) { setCursor(Qt::ArrowCursor); }

void TEditButton::SetDrawArrow(bool value) {
    FDrawArrow = value;
    update();
}

void TEditButton::paintEvent(QPaintEvent* event) {
    TQvSpeedButton::paintEvent(event);
    if (!FDrawArrow) return;
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const int offset = isDown() ? 1 : 0;
    // The arrow sits 3 pixels in from each edge and moves one pixel right and down while the
    // button is held down.
    option.rect = rect().adjusted(3, 3, -3, -3).translated(offset, offset);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
}

TCustomComboEdit::TCustomComboEdit(QWidget* parent) : QLineEdit(parent), FButtonWidth(DefaultButtonWidth) {
    FBtnControl = new QWidget(this);
    FBtnControl->setCursor(Qt::ArrowCursor);
    FButton = new TEditButton(FBtnControl);
    // Pressing the button moves focus into the edit before the click fires, but only when the edit
    // takes tab focus and is enabled and visible.
    connect(FButton, &QAbstractButton::pressed, this, [this] {
        if ((focusPolicy() & Qt::TabFocus) && isEnabled() && isVisible() && !hasFocus()) setFocus(Qt::MouseFocusReason);
    });
    connect(FButton, &QAbstractButton::clicked, this, &TCustomComboEdit::EditButtonClick);
    // The edit is resized before PlaceButton so the button gets the default height minus the
    // frame.
    resize(width(), DefaultHeight);
    PlaceButton();
}

void TCustomComboEdit::SetDirectInput(bool value) {
    FDirectInput = value;
    // Qt's read-only flag is on when either ReadOnly is set or direct input is off, so both
    // setters recompute it from both fields.
    setReadOnly(FReadOnly || !FDirectInput);
}

void TCustomComboEdit::SetReadOnly(bool value) {
    FReadOnly = value;
    setReadOnly(FReadOnly || !FDirectInput);
}

void TCustomComboEdit::SetGlyphKind(TGlyphKind value) {
    FGlyphKind = value;
    UpdateGlyph();
}

void TCustomComboEdit::SetGlyph(const QImage& glyph) {
    FCustomGlyph = glyph;
    if (FGlyphKind == TGlyphKind::gkCustom) UpdateGlyph();
}

void TCustomComboEdit::SetButtonWidth(int value) {
    // A negative width becomes 0, which hides the button in PlaceButton.
    FButtonWidth = std::max(0, value);
    UpdateGlyph();
}

int TCustomComboEdit::NumGlyphs() const { return FButton->NumGlyphs(); }
void TCustomComboEdit::SetNumGlyphs(int value) { FButton->SetNumGlyphs(value); }

QColor TCustomComboEdit::Color() const { return palette().color(QPalette::Base); }

void TCustomComboEdit::SetColor(const QColor& color) {
    QPalette p = palette();
    if (color.isValid()) {
        p.setColor(QPalette::Base, color);
    } else {
        // No colour: the field's own, as the style gives it, in every state.
        const QPalette own = QApplication::palette(this);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setBrush(group, QPalette::Base, own.brush(group, QPalette::Base));
    }
    setPalette(p);
    FButton->setPalette(QPalette());
}

QImage TCustomComboEdit::EllipsisGlyph(int buttonWidth) {
    // Worked example for buttonWidth 21: width is 15, gap is min(3, max(1, 4)) = 3 and first is
    // (15 - 6 - 6) / 2 = 1. The dots then cover x 1-2, 6-7 and 11-12, centred in the 15 pixels.
    const int width = std::max(1, buttonWidth - 6);
    QImage image(width, 4, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Index 0 is white in the colour table above, so the picture starts all white.
    image.fill(0);
    const int gap = std::min(3, std::max(1, (width - 6) / 2));
    const int first = (width - 2 * gap - 6) / 2;
    for (int dot = 0; dot < 3; ++dot)
        for (int dx = 0; dx < 2; ++dx)
            for (int y = 1; y <= 2; ++y) {
                const int x = first + dot * (2 + gap) + dx;
                if (x >= 0 && x < width) image.setPixel(x, y, 1);
            }
    return image;
}

void TCustomComboEdit::UpdateGlyph() {
    int buttonWidth = FButtonWidth;
    FButton->SetDrawArrow(FGlyphKind == TGlyphKind::gkDropDown);
    switch (FGlyphKind) {
    case TGlyphKind::gkCustom: FButton->SetGlyph(FCustomGlyph); break;
    case TGlyphKind::gkDefault: {
        const QImage glyph = DefaultGlyph();
        FButton->SetGlyph(glyph);
        // A default glyph widens the button to one of its NumGlyphs frames plus 3 pixels on each
        // side. For example, a 64-wide strip of 4 glyphs needs at least 16 + 6 = 22.
        if (!glyph.isNull()) buttonWidth = std::max(buttonWidth, glyph.width() / NumGlyphs() + 6);
        break;
    }
    case TGlyphKind::gkDropDown:
        FButton->SetGlyph(QImage());
        // A drop-down button always takes the style's scroll bar width, whatever width was set
        // before.
        buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        break;
    // The ellipsis is sized from FButtonWidth as it stands and leaves the width unchanged.
    case TGlyphKind::gkEllipsis: FButton->SetGlyph(MonochromeToGlyph(EllipsisGlyph(FButtonWidth))); break;
    }
    // The width chosen above is stored back, so a widened or style-given width becomes the
    // ButtonWidth property.
    FButtonWidth = buttonWidth;
    PlaceButton();
}

void TCustomComboEdit::PlaceButton() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    const int h = std::max(0, height() - 2 * frame);
    // The holder sits inside the frame at the right edge, full inner height. For example, a 100 x
    // 21 edit with a 2-pixel frame and a 21-wide button puts it at (77, 2), 21 x 17.
    FBtnControl->setGeometry(width() - frame - FButtonWidth, frame, FButtonWidth, h);
    FBtnControl->setVisible(FButtonWidth > 0);
    FButton->setGeometry(0, 0, FButtonWidth, h);
    // The right text margin keeps the text from running under the button.
    setTextMargins(0, 0, FButtonWidth, 0);
}

void TCustomComboEdit::EditButtonClick() {
    if (!FReadOnly && OnButtonClick) OnButtonClick();
}

void TCustomComboEdit::keyPressEvent(QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    // The click key counts only while a button is shown. It still goes through EditButtonClick, so
    // it does nothing when ReadOnly is set.
    if (!FClickKey.isEmpty() && pressed == FClickKey && FButtonWidth > 0) {
        EditButtonClick();
        event->accept();
        return;
    }
    // Return, Enter and Escape are ignored here, so Qt passes them on to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TCustomComboEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Each resize places the button again at the new right edge and height.
    PlaceButton();
}

} // namespace vv
