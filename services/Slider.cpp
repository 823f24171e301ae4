/*
 * Implements a track bar whose value maps linearly onto a pixel offset of the thumb along a ruler,
 * over Travel: the ruler length less the thumb length. Painting draws the bevel, the ruler with
 * fixed end caps and a stretched middle, optional step ticks, the thumb picture's column for its
 * state, and a dotted focus frame. A press on the thumb starts a drag that sets the value on each
 * move. A press on the ruler steps at once, then RulerRepeat steps on each timer tick until
 * release. OnChange fires from SetValue on each real change; OnChanged fires once a drag, ruler
 * press or handled key ends.
 */
#include "Slider.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

#include <QKeyEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace vv {

namespace {

// The platform rounds halves to the even neighbour.
int Round(double x) { return static_cast<int>(std::nearbyint(x)); }

QRgb Rgb(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// A raised thumb face; pressed, its inside is dithered with the highlight.
void DrawThumbState(QImage& image, const QRect& r, bool pressed) {
    const QRgb face = Rgb(clBtnFace), light = Rgb(clBtnHighlight), shadow = Rgb(clBtnShadow), dark = Rgb(cl3DDkShadow);
    // Each pixel starts as the face and the border tests below override it, so the pressed dither
    // shows only inside the frame. The outer right and bottom edges are dark, and the ring just
    // inside them is shadow except where it meets the left or top edge, which stay light.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            QRgb c = face;
            // A checkerboard on image coordinates: (1,0) and (0,1) take the highlight, (0,0) and
            // (1,1) keep the face.
            if (pressed && ((x + y) & 1)) c = light;
            if (x == r.right() || y == r.bottom())
                c = dark;
            else if (x == r.right() - 1 || y == r.bottom() - 1)
                c = x == r.left() || y == r.top() ? light : shadow;
            else if (x == r.left() || y == r.top())
                c = light;
            image.setPixel(x, y, c);
        }
}

} // namespace

TQvCustomSlider::TQvCustomSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    FRuler = DefaultRuler(FOrientation);
    FThumb = DefaultThumb(FOrientation);
    // The timer first fires a full RepeatPause after starting, so a ruler press steps once at once
    // and the repeats follow 400 ms apart.
    FRepeatTimer.setInterval(RepeatPause);
    connect(&FRepeatTimer, &QTimer::timeout, this, &TQvCustomSlider::RulerRepeat);
}

QImage TQvCustomSlider::DefaultRuler(TSliderOrientation orientation) {
    // A sunken groove four pixels across: shadow, dark shadow, face, highlight.
    const QRgb rows[4] = {Rgb(clBtnShadow), Rgb(cl3DDkShadow), Rgb(cl3DLight), Rgb(clBtnHighlight)};
    QImage ruler(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            QRgb c = rows[y];
            // The left column takes the shadow in rows 0 to 2 and the right column the highlight
            // in rows 1 to 3, so the groove is closed at both ends while the corners (0,3) and
            // (7,0) keep their row colours.
            if (x == 0 && y < 3) c = rows[0];
            if (x == 7 && y > 0) c = rows[3];
            ruler.setPixel(x, y, c);
        }
    return orientation == TSliderOrientation::soHorizontal ? ruler : ruler.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

QImage TQvCustomSlider::DefaultThumb(TSliderOrientation orientation) {
    const bool horizontal = orientation == TSliderOrientation::soHorizontal;
    // Each state is 11 along the axis and 21 across; the states sit side by side, so a horizontal
    // picture is 22 by 21 and a vertical one 42 by 11.
    const QSize state = horizontal ? QSize(11, 21) : QSize(21, 11);
    QImage thumb(state.width() * 2, state.height(), QImage::Format_RGB32);
    DrawThumbState(thumb, QRect(QPoint(0, 0), state), false);
    DrawThumbState(thumb, QRect(QPoint(state.width(), 0), state), true);
    return thumb;
}

void TQvCustomSlider::SetMinValue(int value) {
    // Only the limit is stored; SetValue pulls the current value into the new range and fires
    // OnChange if that moves it.
    FMinValue = value;
    SetValue(FValue);
    update();
}

void TQvCustomSlider::SetMaxValue(int value) {
    FMaxValue = value;
    SetValue(FValue);
    update();
}

void TQvCustomSlider::SetValue(int value) {
    // The upper bound is raised to the minimum when the limits are reversed, because std::clamp
    // needs its lower bound not above its upper; with min 10 and max 5 every value becomes 10.
    value = std::clamp(value, FMinValue, std::max(FMinValue, FMaxValue));
    if (value == FValue) return;
    FValue = value;
    update();
    if (OnChange) OnChange();
}

void TQvCustomSlider::SetIncrement(int value) {
    const int range = FMaxValue - FMinValue;
    // Allowed steps run from 1 to the range: with limits 0 and 100, a step of 0 or 101 throws. A
    // range of 0 or less makes every step throw.
    if (value <= 0 || value > range) throw Exception(Format("Value must be between %d and %d", 1, range));
    FIncrement = value;
    update();
}

void TQvCustomSlider::SetOrientation(TSliderOrientation value) {
    if (value == FOrientation) return;
    FOrientation = value;
    FRuler = DefaultRuler(value);
    FThumb = DefaultThumb(value);
    update();
}

void TQvCustomSlider::SetOptions(TSliderOptions value) {
    FOptions = value;
    update();
}

void TQvCustomSlider::SetEdgeSize(int value) {
    FEdgeSize = std::max(0, value);
    update();
}

void TQvCustomSlider::SetNumThumbStates(int value) {
    FNumThumbStates = std::clamp(value, 1, 2);
    update();
}

void TQvCustomSlider::SetBevelStyle(TBevelStyle value) {
    FBevelStyle = value;
    update();
}

// The picture's width is shared evenly by its states: the built-in horizontal thumb of 22 gives
// 11.
QSize TQvCustomSlider::ThumbSize() const { return QSize(FThumb.width() / FNumThumbStates, FThumb.height()); }

int TQvCustomSlider::ThumbLength() const { return Horizontal() ? ThumbSize().width() : ThumbSize().height(); }

int TQvCustomSlider::RulerLength() const {
    return std::max(0, (Horizontal() ? width() : height()) - 2 * (FEdgeSize + ThumbIndent));
}

int TQvCustomSlider::GetOffsetByValue(int value) const {
    const int offset = FEdgeSize + ThumbIndent;
    const int range = FMaxValue - FMinValue;
    if (range <= 0) return offset;
    // Example with width 200, edge 2 and thumb 11: the first offset is 8, the ruler 184 and the
    // travel 173, so value 50 of 0..100 gives 8 + Round(86.5) = 94, the half going to the even
    // neighbour. Values below the minimum and an empty range stay at the first offset.
    return std::max(offset, offset + Round(double(Travel()) * (value - FMinValue) / range));
}

int TQvCustomSlider::GetValueByOffset(int offset) const {
    const int travel = Travel();
    if (travel <= 0) return FMinValue;
    int value = Round(double(offset - FEdgeSize - ThumbIndent) * (FMaxValue - FMinValue) / travel);
    // Without soSmooth the value, counted from the minimum, snaps to the increment: offset 100
    // gives Round(92 * 100 / 173) = 53, which becomes 50 with increment 10.
    if (!(FOptions & soSmooth)) value = Round(double(value) / FIncrement) * FIncrement;
    return std::min(std::max(0, value) + FMinValue, FMaxValue);
}

int TQvCustomSlider::ThumbOffset() const {
    // A smooth drag shows the thumb at the raw pixel offset under the mouse; otherwise it sits at
    // its value's offset and jumps between steps.
    return FDragging && (FOptions & soSmooth) && FDragOffset >= 0 ? FDragOffset : GetOffsetByValue(FValue);
}

QRect TQvCustomSlider::ThumbRect() const {
    const QSize size = ThumbSize();
    if (Horizontal()) return QRect(ThumbOffset(), (height() - size.height()) / 2, size.width(), size.height());
    return QRect((width() - size.width()) / 2, ThumbOffset(), size.width(), size.height());
}

QRect TQvCustomSlider::RulerRect() const {
    const int start = FEdgeSize + ThumbIndent;
    if (Horizontal()) return QRect(start, (height() - FRuler.height()) / 2, RulerLength(), FRuler.height());
    return QRect((width() - FRuler.width()) / 2, start, FRuler.width(), RulerLength());
}

void TQvCustomSlider::StepUp() {
    // The grid counts from zero, not from the minimum: with increment 10, value 47 rounds to 5 and
    // steps to 60, value 45 rounds to the even 4 and steps to 50.
    SetValue(std::clamp(FIncrement * (Round(double(FValue) / FIncrement) + 1), FMinValue, FMaxValue));
}

void TQvCustomSlider::StepDown() {
    // Value 47 rounds to 50 and steps down to 40; value 45 rounds to 40 and steps down to 30.
    SetValue(std::clamp(FIncrement * Round(double(FValue) / FIncrement) - FIncrement, FMinValue, FMaxValue));
}

void TQvCustomSlider::Changed() {
    if (OnChanged) OnChanged();
}

void TQvCustomSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (FBevelStyle != TBevelStyle::bvNone)
        qDrawShadePanel(&painter, rect(), palette(), FBevelStyle == TBevelStyle::bvLowered, 1);

    // The ruler: its two end pixels at each end as they are, the middle stretched.
    const QRect ruler = RulerRect();
    if (!ruler.isEmpty() && !FRuler.isNull()) {
        // Each end cap is at most two pixels and at most half the picture's length: the built-in 8
        // gives caps of 2 and a middle of 4, and a picture of 3 gives caps of 1.
        const int capLength = std::min(2, (Horizontal() ? FRuler.width() : FRuler.height()) / 2);
        if (Horizontal()) {
            const int w = FRuler.width();
            painter.drawImage(QRect(ruler.left(), ruler.top(), capLength, ruler.height()), FRuler,
                              QRect(0, 0, capLength, FRuler.height()));
            painter.drawImage(
                QRect(ruler.left() + capLength, ruler.top(), ruler.width() - 2 * capLength, ruler.height()), FRuler,
                QRect(capLength, 0, w - 2 * capLength, FRuler.height()));
            painter.drawImage(QRect(ruler.right() + 1 - capLength, ruler.top(), capLength, ruler.height()), FRuler,
                              QRect(w - capLength, 0, capLength, FRuler.height()));
        } else {
            const int h = FRuler.height();
            painter.drawImage(QRect(ruler.left(), ruler.top(), ruler.width(), capLength), FRuler,
                              QRect(0, 0, FRuler.width(), capLength));
            painter.drawImage(
                QRect(ruler.left(), ruler.top() + capLength, ruler.width(), ruler.height() - 2 * capLength), FRuler,
                QRect(0, capLength, FRuler.width(), h - 2 * capLength));
            painter.drawImage(QRect(ruler.left(), ruler.bottom() + 1 - capLength, ruler.width(), capLength), FRuler,
                              QRect(0, h - capLength, FRuler.width(), capLength));
        }
    }

    const QRect thumb = ThumbRect();
    if (FOptions & soShowPoints) {
        // A tick for every step, beside the thumb, when they do not crowd.
        const int range = FMaxValue - FMinValue;
        // Integer division drops a partial last step: range 100 with increment 30 gives ticks at
        // 0, 30, 60 and 90. Ticks appear only when each step spans at least two pixels.
        const int steps = range > 0 ? range / FIncrement : 0;
        if (steps > 0 && Travel() / steps >= 2) {
            painter.setPen(palette().color(QPalette::WindowText));
            for (int i = 0; i <= steps; ++i) {
                const int along = GetOffsetByValue(FMinValue + i * FIncrement) + ThumbLength() / 2;
                if (Horizontal())
                    painter.drawLine(along, thumb.bottom() + 2, along, thumb.bottom() + 3);
                else
                    painter.drawLine(thumb.right() + 2, along, thumb.right() + 3, along);
            }
        }
    }

    const int state = FThumbDown && FNumThumbStates > 1 ? 1 : 0;
    const QSize size = ThumbSize();
    painter.drawImage(thumb.topLeft(), FThumb, QRect(QPoint(state * size.width(), 0), size));

    if ((FOptions & soShowFocus) && hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A stroked QRect covers one pixel more than its size to the right and down, so those
        // sides are pulled in by one more to keep the frame inside the edge.
        painter.drawRect(rect().adjusted(FEdgeSize, FEdgeSize, -FEdgeSize - 1, -FEdgeSize - 1));
    }
}

void TQvCustomSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FMousePos = event->position().toPoint();
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
    const QRect thumb = ThumbRect();
    if (thumb.contains(FMousePos)) {
        FDragging = true;
        FThumbDown = true;
        FDragOffset = ThumbOffset();
        // The grip is the mouse's place within the thumb, so a drag keeps that point under the
        // mouse instead of jumping the thumb's start to it.
        FDragGrip = Along(FMousePos) - FDragOffset;
        update();
        return;
    }
    // The hit area grows by RulerSlack across the axis, since the built-in ruler is only four
    // pixels thick.
    const QRect ruler = Horizontal() ? RulerRect().adjusted(0, -RulerSlack, 0, RulerSlack)
                                     : RulerRect().adjusted(-RulerSlack, 0, RulerSlack, 0);
    if (!ruler.contains(FMousePos)) return;
    FRulerDirection = Along(FMousePos) > Along(thumb.center()) ? 1 : -1;
    FRepeatTimer.start();
    FRulerDirection > 0 ? StepUp() : StepDown();
}

// QWidget's default double-click handler calls mousePressEvent, so this empty override keeps the
// second click of a pair from dragging or stepping.
void TQvCustomSlider::mouseDoubleClickEvent(QMouseEvent*) {
    // A double click neither drags nor steps again.
}

void TQvCustomSlider::RulerRepeat() {
    if (FRulerDirection == 0) {
        FRepeatTimer.stop();
        return;
    }
    // Step again only while the mouse is still beyond the thumb on that side.
    const QRect thumb = ThumbRect();
    const int mouse = Along(FMousePos);
    // Stepping pauses once the thumb's far edge reaches the mouse; FMousePos is refreshed by
    // mouseMoveEvent, and the timer runs on until release.
    if (FRulerDirection > 0 && mouse > Along(thumb.bottomRight()))
        StepUp();
    else if (FRulerDirection < 0 && mouse < Along(thumb.topLeft()))
        StepDown();
}

void TQvCustomSlider::mouseMoveEvent(QMouseEvent* event) {
    FMousePos = event->position().toPoint();
    if (!FDragging) return;
    const int first = FEdgeSize + ThumbIndent;
    // The thumb start follows the mouse less the grip, held within the travel: with first offset 8
    // and travel 173, within 8..181.
    FDragOffset = std::clamp(Along(FMousePos) - FDragGrip, first, first + Travel());
    SetValue(GetValueByOffset(FDragOffset));
    update();
}

void TQvCustomSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FMousePos = event->position().toPoint();
    if (FDragging) {
        FDragging = false;
        FThumbDown = false;
        FDragOffset = -1;
        update();
        Changed();
    } else if (FRulerDirection != 0) {
        FRepeatTimer.stop();
        FRulerDirection = 0;
        Changed();
    }
}

void TQvCustomSlider::keyPressEvent(QKeyEvent* event) {
    // Only the keypad flag is ignored, so keypad keys work, while any other modifier sends the key
    // on unhandled.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // Up raises the value, so on a vertical slider the thumb moves down, as offsets grow with the
    // value.
    const int upKey = Horizontal() ? Qt::Key_Right : Qt::Key_Up;
    const int downKey = Horizontal() ? Qt::Key_Left : Qt::Key_Down;
    if (key == Qt::Key_Home)
        SetValue(FMinValue);
    else if (key == Qt::Key_End)
        SetValue(FMaxValue);
    else if (key == upKey)
        StepUp();
    else if (key == downKey)
        StepDown();
    else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // OnChanged fires for every handled key, even Home at the minimum.
    Changed();
}

void TQvCustomSlider::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TQvCustomSlider::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

} // namespace vv
