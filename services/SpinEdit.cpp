/*
 * Implements a numeric line edit with a two-part spin button at its right edge. TSpinButtonBase
 * handles mouse input for both button styles. A press on a half calls OnPress, steps once, and
 * starts a repeat timer that keeps stepping while the mouse stays over that half. The derived
 * classes differ only in how a point maps to a half and how they paint. TQvSpinEdit owns one such
 * button and routes its top and bottom clicks to Step with plus or minus the increment. It keeps
 * the text parseable and within the min and max values and reports changes through OnChange.
 */
#include "SpinEdit.h"

#include "platform/qt/Application.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace vv {

// ---- button pairs ---------------------------------------------------------

TSpinButtonBase::TSpinButtonBase(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(&FRepeatTimer, &QTimer::timeout, this, [this] {
        // After the initial pause the timer switches to the shorter RepeatInterval.
        FRepeatTimer.setInterval(RepeatInterval);
        // Ticks while the mouse is off the pressed half are skipped but the timer keeps running,
        // so stepping resumes when the mouse returns.
        if (FDown != TSpinButtonState::sbNotDown) Step();
    });
}

void TSpinButtonBase::Step() {
    // The half first pressed decides the direction, not where the mouse is now.
    const auto& handler = FPressed == TSpinButtonState::sbTopDown ? OnTopClick : OnBottomClick;
    if (handler) handler();
}

void TSpinButtonBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // OnPress runs even for a press that misses both halves.
    if (OnPress) OnPress();
    FPressed = HalfAt(event->position().toPoint());
    FDown = FPressed;
    update();
    if (FPressed == TSpinButtonState::sbNotDown) return;
    // One step happens at once; the timer supplies the repeats.
    FRepeatTimer.start(InitRepeatPause);
    Step();
}

void TSpinButtonBase::mouseMoveEvent(QMouseEvent* event) {
    if (FPressed == TSpinButtonState::sbNotDown) return;
    // A half shows sunken only while the mouse is over the half first pressed.
    const TSpinButtonState down =
        HalfAt(event->position().toPoint()) == FPressed ? FPressed : TSpinButtonState::sbNotDown;
    if (down != FDown) {
        FDown = down;
        update();
    }
}

void TSpinButtonBase::mouseReleaseEvent(QMouseEvent*) {
    FRepeatTimer.stop();
    FPressed = FDown = TSpinButtonState::sbNotDown;
    update();
}

TSpinButtonState TQvUpDown::HalfAt(const QPoint& pos) const {
    if (!rect().contains(pos)) return TSpinButtonState::sbNotDown;
    // Example: height 21 gives half 10, so y from 0 to 9 is the top half and 10 to 20 the bottom.
    return pos.y() < height() / 2 ? TSpinButtonState::sbTopDown : TSpinButtonState::sbBottomDown;
}

void TQvUpDown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int half = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    const QStyle::PrimitiveElement arrows[2] = {QStyle::PE_IndicatorArrowUp, QStyle::PE_IndicatorArrowDown};
    const TSpinButtonState states[2] = {TSpinButtonState::sbTopDown, TSpinButtonState::sbBottomDown};
    for (int i = 0; i < 2; ++i) {
        const bool sunken = Down() == states[i];
        qDrawWinButton(&painter, halves[i], palette(), sunken, &palette().button());
        QStyleOption option;
        option.initFrom(this);
        option.rect = halves[i].adjusted(2, 2, -2, -2).translated(sunken ? 1 : 0, sunken ? 1 : 0);
        style()->drawPrimitive(arrows[i], &option, &painter, this);
    }
}

TSpinButtonState TQvSpinButton::HalfAt(const QPoint& pos) const {
    if (!rect().contains(pos)) return TSpinButtonState::sbNotDown;
    // Above the diagonal from (0, h) to (w, 0): x / w + y / h < 1.
    const bool upper = double(pos.x()) / width() + double(pos.y()) / height() < 1.0;
    return upper ? TSpinButtonState::sbTopDown : TSpinButtonState::sbBottomDown;
}

void TQvSpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF r = rect();
    const QPolygonF upper({r.topLeft(), r.topRight(), r.bottomLeft()});
    const QPolygonF lower({r.topRight(), r.bottomRight(), r.bottomLeft()});
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().button());
    painter.drawRect(r);
    // The pressed triangle is filled darker before the frame and the diagonal are drawn over it.
    painter.setBrush(palette().mid());
    if (Down() == TSpinButtonState::sbTopDown) painter.drawPolygon(upper);
    if (Down() == TSpinButtonState::sbBottomDown) painter.drawPolygon(lower);
    qDrawWinButton(&painter, rect(), palette(), false, nullptr);
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawLine(QPointF(1, height() - 1), QPointF(width() - 1, 1));
    // The arrows sit in the middle of each triangle.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().buttonText());
    // The arrow half-width grows with the button but never drops below 2.5; an 18-pixel-wide
    // button gives 3.
    const double a = std::max(2.5, r.width() / 6.0);
    const QPointF up(r.width() * 0.3, r.height() * 0.3), down(r.width() * 0.7, r.height() * 0.7);
    painter.drawPolygon(QPolygonF({up + QPointF(-a, a / 2), up + QPointF(a, a / 2), up + QPointF(0, -a / 2)}));
    painter.drawPolygon(QPolygonF({down + QPointF(-a, -a / 2), down + QPointF(a, -a / 2), down + QPointF(0, a / 2)}));
}

// ---- the edit ---------------------------------------------------------------

TQvSpinEdit::TQvSpinEdit(QWidget* parent) : QLineEdit(parent) {
    // OnChange is held back while Step rewrites the text, so that Step can report the change
    // itself once.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FChangeSuppressed && OnChange) OnChange();
    });
    setText(QStringLiteral("0"));
    // Creates the button; FButton is still null here, so SetButtonKind does not return early.
    SetButtonKind(TSpinButtonKind::bkDiagonal);
}

double TQvSpinEdit::Value() const {
    bool ok = false;
    const QString t = text().trimmed();
    double value = 0;
    // Integers parse without the locale; floats use the current locale's decimal point.
    if (FValueType == TValueType::vtInteger)
        value = double(t.toLongLong(&ok));
    else
        value = QLocale().toDouble(t, &ok);
    // Unparseable or empty text counts as the minimum value.
    return ok ? value : FMinValue;
}

long long TQvSpinEdit::AsInteger() const { return std::llrint(Value()); }

double TQvSpinEdit::CheckValue(double value) const {
    // Equal bounds mean no limit; swapped bounds still clamp, e.g. min 10 and max 0 clamp to
    // 0..10.
    if (FMinValue == FMaxValue) return value;
    return std::clamp(value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
}

void TQvSpinEdit::SetValue(double value) {
    value = CheckValue(value);
    if (FValueType == TValueType::vtFloat) {
        QString t = QString::number(value, 'f', FDecimal);
        // number() always writes '.', so it is replaced to keep the text readable by Value()
        // through QLocale.
        t.replace(QLatin1Char('.'), QLocale().decimalPoint());
        setText(t);
    } else {
        setText(QString::number(std::llrint(value)));
    }
}

void TQvSpinEdit::SetValueType(TValueType value) {
    if (value == FValueType) return;
    // The value is read with the old type's parsing before the format changes.
    const double current = Value();
    FValueType = value;
    SetValue(current);
}

void TQvSpinEdit::SetMinValue(double value) {
    FMinValue = value;
    // Re-clamps and reformats the current text against the new bound.
    SetValue(Value());
}

void TQvSpinEdit::SetMaxValue(double value) {
    FMaxValue = value;
    SetValue(Value());
}

void TQvSpinEdit::SetDecimal(int value) {
    FDecimal = std::clamp(value, 0, 15);
    if (FValueType == TValueType::vtFloat) SetValue(Value());
}

void TQvSpinEdit::SetButtonKind(TSpinButtonKind value) {
    if (FButton && value == FButtonKind) return;
    FButtonKind = value;
    // The old button is destroyed before the replacement is created, wired up and placed.
    delete FButton;
    if (value == TSpinButtonKind::bkStandard)
        FButton = new TQvUpDown(this);
    else
        FButton = new TQvSpinButton(this);
    FButton->OnPress = [this] { FocusBeforeClick(); };
    FButton->OnTopClick = [this] { UpClick(); };
    FButton->OnBottomClick = [this] { DownClick(); };
    FButton->show();
    PlaceButton();
}

void TQvSpinEdit::FocusBeforeClick() {
    // Takes focus only if the edit accepts tab focus and does not already have it.
    if ((focusPolicy() & Qt::TabFocus) && isEnabled() && isVisible() && !hasFocus()) setFocus(Qt::MouseFocusReason);
}

void TQvSpinEdit::Step(double delta) {
    // A read-only edit refuses stepping with a beep and no change.
    if (isReadOnly()) {
        Beep();
        return;
    }
    const QString before = text();
    // The change is reported once, after the new text is in place, and only if the text differs;
    // stepping past a bound therefore fires no OnChange.
    FChangeSuppressed = true;
    try {
        SetValue(Value() + delta);
    } catch (...) {
        // The flag is restored before rethrowing so later edits still report changes.
        FChangeSuppressed = false;
        throw;
    }
    FChangeSuppressed = false;
    if (text() != before) {
        // Stepping counts as a user modification of the text.
        setModified(true);
        if (OnChange) OnChange();
    }
    // The edit's own click handlers are chosen by the sign of delta.
    const auto& handler = delta > 0 ? OnTopClick : OnBottomClick;
    if (handler) handler();
}

void TQvSpinEdit::UpClick() { Step(FIncrement); }
void TQvSpinEdit::DownClick() { Step(-FIncrement); }

bool TQvSpinEdit::IsValidChar(QChar c) const {
    if (c == QLatin1Char('+') || c == QLatin1Char('-') || c.isDigit()) return true;
    // Integer edits accept only signs and digits; float edits also allow one decimal point and one
    // exponent letter.
    if (FValueType != TValueType::vtFloat) return false;
    const QString t = text();
    const QString point = QLocale().decimalPoint();
    if (QString(c) == point) return !t.contains(point);
    if (c == QLatin1Char('e') || c == QLatin1Char('E')) return !t.contains(QLatin1Char('e'), Qt::CaseInsensitive);
    return false;
}

void TQvSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Only the keypad modifier may be present, so keypad arrows step too but Shift+Up does not.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (FArrowKeys && plain && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        key == Qt::Key_Up ? UpClick() : DownClick();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Dialog keys belong to the form (default and cancel buttons).
        event->ignore();
        return;
    }
    bool refused = false;
    const QString typed = event->text();
    // Printable characters are refused when typing is disabled or the character is not valid for
    // the value type; of the other keys, only deletion, paste and cut are refused, and only when
    // typing is disabled.
    if (!typed.isEmpty() && typed[0].isPrint())
        refused = !FEditorEnabled || !IsValidChar(typed[0]);
    else if (!FEditorEnabled)
        refused = key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                  event->matches(QKeySequence::Cut);
    if (refused) {
        Beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TQvSpinEdit::focusOutEvent(QFocusEvent* event) {
    const double value = Value();
    // Text is rewritten only when it is out of range, so in-range text keeps its exact form.
    if (CheckValue(value) != value) SetValue(value);
    QLineEdit::focusOutEvent(event);
}

void TQvSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // The button is placed again after every resize.
    PlaceButton();
}

void TQvSpinEdit::PlaceButton() {
    if (!FButton) return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    if (FButtonKind == TSpinButtonKind::bkStandard) {
        // The standard pair is at most 15 pixels wide, full height and flush right.
        const int w = std::min(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), 15);
        FButton->setGeometry(width() - w, 0, w, height());
    } else {
        const int inset = hasFrame() ? 2 : 0;
        // The diagonal button is a square inset by 2 pixels when framed; e.g. height 24 gives a
        // 20-pixel square at x = width - 22.
        const int side = std::max(0, height() - 2 * inset);
        FButton->setGeometry(width() - inset - side, inset, side, side);
    }
    // The text stops 2 pixels left of the buttons.
    const int textRight = width() - frame;
    // The right text margin covers the span from 2 pixels left of the button to the inner frame
    // edge; with width 100, frame 2 and button x 78 it is 98 - 76 = 22.
    setTextMargins(0, 0, std::max(0, textRight - (FButton->x() - 2)), 0);
}

} // namespace vv
