/*
 * Draws a label whose text carries an offset copy as a shadow, and which can pass keyboard focus
 * to another control through its mnemonic. Setters store their value; those that change the text's
 * size also resize the label through AdjustBounds when auto-size is on, and all but SetAutoSize
 * repaint. TextFlags, TextSize and TextRect turn the stored settings into the flags, measured size
 * and text area that sizeHint and paintEvent both use. A window-wide shortcut built from the
 * caption's mnemonic moves focus to the focus control, and an event filter on that control
 * repaints the label when its focus changes, to show or hide the dotted focus frame.
 */
#include "ShadowLabel.h"

#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>

namespace vv {

namespace {
// Where the shadow lies relative to the text, in units of the shadow size.
QPoint ShadowDirection(TShadowPosition pos) {
    switch (pos) {
    case TShadowPosition::spLeftTop: return {-1, -1};
    case TShadowPosition::spLeftBottom: return {-1, 1};
    case TShadowPosition::spRightBottom: return {1, 1};
    case TShadowPosition::spRightTop: return {1, -1};
    }
    // Any other value puts the shadow to the left and above.
    return {-1, -1};
}
} // namespace

TQvCustomLabel::TQvCustomLabel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    FShortcut = new QShortcut(this);
    // With window context, the mnemonic works anywhere in the label's window, even though the
    // label itself never takes focus.
    FShortcut->setContext(Qt::WindowShortcut);
    connect(FShortcut, &QShortcut::activated, this, [this] {
        // Focus passes only to a control that can take it; otherwise the key does nothing.
        if (FFocusControl && FFocusControl->isVisible() && FFocusControl->isEnabled() &&
            FFocusControl->focusPolicy() != Qt::NoFocus)
            FFocusControl->setFocus(Qt::ShortcutFocusReason);
    });
    AdjustBounds();
}

TQvCustomLabel::~TQvCustomLabel() {
    // Removing the filter stops the control from reporting focus changes to a label that no longer
    // exists.
    if (FFocusControl) FFocusControl->removeEventFilter(this);
}

void TQvCustomLabel::SetCaption(const QString& caption) {
    // An unchanged caption skips re-measuring and repainting.
    if (caption == FCaption) return;
    FCaption = caption;
    UpdateShortcut();
    AdjustBounds();
    update();
}

void TQvCustomLabel::SetFocusControl(QWidget* control) {
    if (FFocusControl) FFocusControl->removeEventFilter(this);
    FFocusControl = control;
    // The filter on the new control lets its focus changes repaint the focus frame.
    if (control) control->installEventFilter(this);
    update();
}

void TQvCustomLabel::SetShowFocus(bool value) {
    FShowFocus = value;
    AdjustBounds();
    update();
}

void TQvCustomLabel::SetShadowSize(int value) {
    // Negative sizes are clamped to 0, which turns the shadow off.
    FShadowSize = std::max(0, value);
    AdjustBounds();
    update();
}

void TQvCustomLabel::SetShadowPos(TShadowPosition value) {
    FShadowPos = value;
    // The direction does not change the space the shadow takes, so the label is not resized.
    update();
}

QColor TQvCustomLabel::ShadowColor() const {
    // An invalid, unset colour follows the palette's light colour.
    return FShadowColor.isValid() ? FShadowColor : palette().color(QPalette::Light);
}

void TQvCustomLabel::SetShadowColor(const QColor& color) {
    FShadowColor = color;
    update();
}

void TQvCustomLabel::SetShowAccelChar(bool value) {
    FShowAccelChar = value;
    UpdateShortcut();
    // Showing mnemonics hides the ampersand, so the measured text changes.
    AdjustBounds();
    update();
}

void TQvCustomLabel::SetAlignment(Qt::Alignment horizontal) {
    // Only the horizontal bits are kept; the vertical part comes from the layout in TextFlags.
    FAlignment = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void TQvCustomLabel::SetLayout(TTextLayout value) {
    FLayout = value;
    update();
}

void TQvCustomLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    // Turning auto-size on resizes at once; turning it off leaves the current size.
    AdjustBounds();
}

void TQvCustomLabel::SetWordWrap(bool value) {
    FWordWrap = value;
    AdjustBounds();
    update();
}

void TQvCustomLabel::SetTransparent(bool value) {
    FTransparent = value;
    update();
}

int TQvCustomLabel::TextFlags() const {
    int flags = int(FAlignment) | Qt::TextExpandTabs;
    if (FWordWrap) flags |= Qt::TextWordWrap;
    if (FShowAccelChar) flags |= Qt::TextShowMnemonic;
    switch (FLayout) {
    case TTextLayout::tlTop: flags |= Qt::AlignTop; break;
    case TTextLayout::tlCenter: flags |= Qt::AlignVCenter; break;
    case TTextLayout::tlBottom: flags |= Qt::AlignBottom; break;
    }
    return flags;
}

QSize TQvCustomLabel::TextSize() const {
    // Wrapping text is measured at the width left after the shadow and focus margins, at least 1.
    // Otherwise the width is effectively unbounded. Vertical alignment is left out of the
    // measuring flags.
    const int wrapWidth = FWordWrap ? std::max(1, width() - FShadowSize - 2 * FocusMargin()) : 0x3FFFFF;
    QSize size = fontMetrics()
                     .boundingRect(QRect(0, 0, wrapWidth, 0x3FFFFF), TextFlags() & ~Qt::AlignVertical_Mask, FCaption)
                     .size();
    // An empty caption still measures one line high.
    return size.expandedTo(QSize(0, fontMetrics().height()));
}

int TQvCustomLabel::FocusMargin() const { return FShowFocus ? 1 : 0; }

QSize TQvCustomLabel::sizeHint() const {
    // Example: a 50x13 text with shadow size 2 and the focus frame on gives a 54x17 hint.
    const int extra = FShadowSize + 2 * FocusMargin();
    return TextSize() + QSize(extra, extra);
}

void TQvCustomLabel::AdjustBounds() {
    if (!FAutoSize) return;
    const QSize size = sizeHint();
    const int oldRight = geometry().right();
    // With wrapping on, the width stays as set and only the height follows the text.
    if (FWordWrap)
        resize(width(), size.height());
    else
        resize(size);
    // Right-aligned labels keep their right edge. QRect::right is x + width - 1, so a label at x
    // 100 with width 50 (right edge 149) moves to x 90 when its width becomes 60.
    if (FAlignment & Qt::AlignRight) move(oldRight - width() + 1, y());
}

QRect TQvCustomLabel::TextRect() const {
    const QPoint dir = ShadowDirection(FShadowPos);
    // Room for the focus rectangle around the text when it can show.
    const int m = FocusMargin();
    QRect r(m, m, width() - FShadowSize - 2 * m, height() - FShadowSize - 2 * m);
    // A shadow towards the left or top pushes the text right or down by the shadow size, which
    // keeps the shadow inside the widget.
    r.translate(dir.x() < 0 ? FShadowSize : 0, dir.y() < 0 ? FShadowSize : 0);
    return r;
}

bool TQvCustomLabel::FocusShown() const { return FShowFocus && FFocusControl && FFocusControl->hasFocus(); }

void TQvCustomLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!FTransparent) painter.fillRect(rect(), palette().window());
    const QRect textRect = TextRect();
    const int flags = TextFlags();
    const QPoint dir = ShadowDirection(FShadowPos);
    if (isEnabled()) {
        if (FShadowSize > 0) {
            painter.setPen(ShadowColor());
            // The shadow is drawn first, so the text covers it where the two overlap.
            painter.drawText(textRect.translated(dir * FShadowSize), flags, FCaption);
        }
        painter.setPen(palette().color(QPalette::WindowText));
    } else {
        // Disabled: grey text over a highlight copy; without a shadow of its
        // own the copy lies one pixel right and down, which looks engraved.
        painter.setPen(palette().color(QPalette::Light));
        const QPoint offset = FShadowSize > 0 ? dir * FShadowSize : QPoint(1, 1);
        painter.drawText(textRect.translated(offset), flags, FCaption);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    }
    QRect drawn;
    // The rectangle the text actually took is kept for the focus frame.
    painter.drawText(textRect, flags, FCaption, &drawn);
    if (FocusShown()) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The dotted frame grows one pixel up and to the left of the drawn text, and the focus
        // margin leaves room for it.
        painter.drawRect(drawn.adjusted(-1, -1, 0, 0));
    }
}

void TQvCustomLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        // A new font changes the text's size, while enabling only changes colours.
        if (event->type() == QEvent::FontChange) AdjustBounds();
        update();
    }
    QWidget::changeEvent(event);
}

bool TQvCustomLabel::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on, not consumed.
    if (watched == FFocusControl && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void TQvCustomLabel::UpdateShortcut() {
    // When mnemonics are not shown, or the caption has no ampersand mnemonic, the key sequence is
    // empty and the shortcut does not fire.
    FShortcut->setKey(FShowAccelChar ? QKeySequence::mnemonic(FCaption) : QKeySequence());
}

} // namespace vv
