/*
 * Draws a toolbar-style button and chooses which picture it shows. The glyph is a strip of up to
 * four equal-width state pictures. StateImage cuts one out, and CurrentPicture picks among them by
 * enabled, checked, pressed and hover state. It builds greyed or embossed variants on demand and
 * caches them until the glyph, the glyph count or the palette changes. paintEvent draws the face
 * through the virtual PaintFace, then places picture and caption by Layout, Margin and Spacing,
 * while a held mouse press drives a repeat timer that keeps emitting clicked.
 */
#include "SpeedButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

namespace vv {

namespace {

// Weighted grey value; the weights sum to 256, so pure white maps to 255 and black to 0.
int GrayLevel(QRgb c) { return (77 * qRed(c) + 150 * qGreen(c) + 29 * qBlue(c)) / 256; }

bool IsTransparentPixel(QRgb c) { return qAlpha(c) == 0; }

} // namespace

TQvSpeedButton::TQvSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    // The button never takes focus, so clicking it leaves focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // The timer repeats; its first timeout comes after InitPause, and RepeatTick then switches the
    // interval to RepeatInterval.
    FRepeatTimer.setSingleShot(false);
    connect(&FRepeatTimer, &QTimer::timeout, this, &TQvSpeedButton::RepeatTick);
}

void TQvSpeedButton::SetGlyph(const QImage& glyph) {
    // Stored as ARGB32 so the pixel loops can read QRgb rows directly; a null image clears the
    // glyph.
    FGlyph = glyph.isNull() ? QImage() : glyph.convertToFormat(QImage::Format_ARGB32);
    InvalidatePictureCache();
    updateGeometry();
    update();
}

void TQvSpeedButton::SetNumGlyphs(int value) {
    // Clamped to the four states of TGlyphState; for example 0 becomes 1 and 7 becomes 4.
    value = std::clamp(value, 1, 4);
    if (value == FNumGlyphs) return;
    FNumGlyphs = value;
    InvalidatePictureCache();
    update();
}

void TQvSpeedButton::SetFlat(bool value) {
    if (value == FFlat) return;
    FFlat = value;
    update();
}

void TQvSpeedButton::SetGrayedInactive(bool value) {
    if (value == FGrayedInactive) return;
    FGrayedInactive = value;
    update();
}

void TQvSpeedButton::SetTransparent(bool value) {
    if (value == FTransparent) return;
    FTransparent = value;
    update();
}

void TQvSpeedButton::SetAllowTimer(bool value) {
    FAllowTimer = value;
    // Turning the timer off also ends any repeat in progress.
    if (!value) FRepeatTimer.stop();
}

void TQvSpeedButton::SetLayout(TButtonLayout value) {
    FLayout = value;
    update();
}

void TQvSpeedButton::SetMargin(int value) {
    // Any value below -1 becomes -1, the centring value.
    FMargin = std::max(-1, value);
    update();
}

void TQvSpeedButton::SetSpacing(int value) {
    FSpacing = value;
    update();
}

bool TQvSpeedButton::ShowsFrame() const {
    // A non-flat button always draws its frame; a flat one draws it while pressed or checked, or
    // while hovered when enabled and the application is active.
    if (!FFlat || isDown() || isChecked()) return true;
    return FMouseInControl && isEnabled() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TQvSpeedButton::InvalidatePictureCache() {
    FGrayedCache = QImage();
    FDisabledCache = QImage();
}

QImage TQvSpeedButton::StateImage(TGlyphState state) const {
    if (FGlyph.isNull()) return QImage();
    // Width of one state picture; e.g. a 64-pixel glyph with 4 states gives 16-pixel segments.
    const int segment = FGlyph.width() / FNumGlyphs;
    // A state beyond the glyph count falls back to the up picture.
    const int index = state < FNumGlyphs ? int(state) : 0;
    // A single-state glyph, or one narrower than its state count, is used whole.
    if (FNumGlyphs == 1 || segment <= 0) return FGlyph;
    return FGlyph.copy(index * segment, 0, segment, FGlyph.height());
}

QImage TQvSpeedButton::CurrentPicture() const {
    if (FGlyph.isNull()) return QImage();
    // Disabled wins over every other state: the strip's own disabled picture if it has one, else
    // an embossed copy of the up picture in the palette's dark and light colours.
    if (!isEnabled()) {
        if (FNumGlyphs > gsDisabled) return StateImage(gsDisabled);
        if (FDisabledCache.isNull())
            FDisabledCache = EmbossedImage(StateImage(gsUp), palette().color(QPalette::Dark).rgb(),
                                           palette().color(QPalette::Light).rgb());
        return FDisabledCache;
    }
    // Checked is tested before pressed, so a checked button being pressed shows its down picture.
    if (isChecked() && FNumGlyphs > gsDown) return StateImage(gsDown);
    if (isDown() && FNumGlyphs > gsPressed) return StateImage(gsPressed);
    // A flat, greyed-inactive button shows a grey copy of the up picture while it draws no frame,
    // that is until hovered.
    if (FFlat && FGrayedInactive && !ShowsFrame()) {
        if (FGrayedCache.isNull())
            FGrayedCache = GrayedImage(StateImage(gsUp), palette().color(QPalette::Button).rgb());
        return FGrayedCache;
    }
    return StateImage(gsUp);
}

QImage TQvSpeedButton::GrayedImage(const QImage& source, QRgb faceColor) {
    QImage result = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb c = row[x];
            // Fully transparent pixels and pixels matching the face colour in RGB keep their
            // colour.
            if (IsTransparentPixel(c) || (c & 0xFFFFFF) == (faceColor & 0xFFFFFF)) continue;
            const int g = GrayLevel(c);
            row[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return result;
}

QImage TQvSpeedButton::EmbossedImage(const QImage& source, QRgb shadowColor, QRgb highlightColor) {
    // The dark pixels of the picture form its outline: drawn once in the
    // highlight colour one pixel down and right, then in the shadow colour.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    QImage result(src.size(), QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    auto inMask = [&](int x, int y) {
        const QRgb c = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
        // A pixel belongs to the outline if it is visible and darker than grey level 192.
        return !IsTransparentPixel(c) && GrayLevel(c) < 192;
    };
    for (int y = 0; y < src.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            // Outline pixels take the shadow colour; a non-outline pixel whose up-left neighbour
            // is outline takes the highlight, forming the offset copy; all other pixels stay
            // transparent.
            if (inMask(x, y))
                row[x] = shadowColor | 0xFF000000u;
            else if (x > 0 && y > 0 && inMask(x - 1, y - 1))
                row[x] = highlightColor | 0xFF000000u;
        }
    }
    return result;
}

QSize TQvSpeedButton::sizeHint() const {
    const int glyphWidth = FGlyph.isNull() ? 0 : FGlyph.width() / FNumGlyphs;
    const int glyphHeight = FGlyph.isNull() ? 0 : FGlyph.height();
    const QSize textSize = text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic, text());
    // Adds eight pixels of padding around the content, with a minimum width of 23.
    return QSize(std::max(glyphWidth + textSize.width() + 8, 23), std::max({glyphHeight, textSize.height()}) + 8);
}

void TQvSpeedButton::PaintFace(QPainter& painter, bool sunken) {
    const QRect r = rect();
    // A transparent button leaves the parent's background showing.
    if (!FTransparent) painter.fillRect(r, palette().button());
    // With no frame to draw (flat and not hovered) only the fill is done.
    if (!ShowsFrame()) return;
    if (FFlat)
        qDrawShadePanel(&painter, r, palette(), sunken, 1);
    else
        qDrawWinButton(&painter, r, palette(), sunken);
}

void TQvSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool sunken = isDown() || isChecked();
    PaintFace(painter, sunken);

    const QImage picture = CurrentPicture();
    const QString caption = text();
    const QSize glyphSize = picture.isNull() ? QSize(0, 0) : picture.size();
    const QSize textSize = caption.isEmpty() ? QSize(0, 0) : painter.fontMetrics().size(Qt::TextShowMnemonic, caption);
    const bool horizontal = FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphRight;
    // The spacing applies only when both a picture and a caption are present.
    const int gap = (!picture.isNull() && !caption.isEmpty()) ? FSpacing : 0;

    // Place picture and caption along the layout axis, centred across it.
    const QRect area = rect();
    const int along = horizontal ? area.width() : area.height();
    const int total =
        horizontal ? glyphSize.width() + gap + textSize.width() : glyphSize.height() + gap + textSize.height();
    // Example: horizontal layout, width 60, glyph 16, gap 4 and text 30 give a total of 50; Margin
    // -1 starts at 5, while Margin 3 with blGlyphRight starts at 60 - 3 - 50 = 7, putting the text
    // at 7 and the glyph at 41.
    int start = FMargin < 0 ? (along - total) / 2 : FMargin;
    if (FMargin >= 0 && (FLayout == TButtonLayout::blGlyphRight || FLayout == TButtonLayout::blGlyphBottom))
        start = along - FMargin - total;
    const bool glyphFirst = FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphTop;
    QPoint glyphPos, textPos;
    if (horizontal) {
        const int glyphX = glyphFirst ? start : start + textSize.width() + gap;
        const int textX = glyphFirst ? start + glyphSize.width() + gap : start;
        glyphPos = QPoint(glyphX, (area.height() - glyphSize.height()) / 2);
        textPos = QPoint(textX, (area.height() - textSize.height()) / 2);
    } else {
        const int glyphY = glyphFirst ? start : start + textSize.height() + gap;
        const int textY = glyphFirst ? start + glyphSize.height() + gap : start;
        glyphPos = QPoint((area.width() - glyphSize.width()) / 2, glyphY);
        textPos = QPoint((area.width() - textSize.width()) / 2, textY);
    }
    // Pressed or checked content shifts one pixel down and right, matching the sunken face.
    const QPoint offset = sunken ? QPoint(1, 1) : QPoint(0, 0);
    if (!picture.isNull()) painter.drawImage(glyphPos + offset, picture);
    if (!caption.isEmpty()) {
        const QRect textRect(textPos + offset, textSize);
        // A disabled caption is drawn twice, a light copy one pixel down-right and the dark text
        // over it, for an engraved look.
        if (!isEnabled()) {
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(textRect.translated(1, 1), Qt::TextShowMnemonic, caption);
            painter.setPen(palette().color(QPalette::Dark));
        } else {
            painter.setPen(palette().color(QPalette::ButtonText));
        }
        painter.drawText(textRect, Qt::TextShowMnemonic, caption);
    }
}

void TQvSpeedButton::mousePressEvent(QMouseEvent* event) {
    // Marks the press as coming from the mouse before the base class handles it, so RepeatTick
    // repeats only mouse presses.
    if (event->button() == Qt::LeftButton) FPressedByMouse = true;
    QAbstractButton::mousePressEvent(event);
    // Repeating starts only if the base class actually put the button down.
    if (FAllowTimer && event->button() == Qt::LeftButton && isDown()) FRepeatTimer.start(FInitPause);
}

void TQvSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        FPressedByMouse = false;
        // Releasing the left button ends repetition wherever the mouse is.
        FRepeatTimer.stop();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void TQvSpeedButton::RepeatTick() {
    FRepeatTimer.setInterval(FRepeatInterval);
    // Only while the press that started the timer still holds inside the button.
    if (FPressedByMouse && isDown() && isEnabled()) emit clicked(isChecked());
}

void TQvSpeedButton::enterEvent(QEnterEvent* event) {
    // Hover state drives ShowsFrame and the greyed picture, hence the repaint.
    FMouseInControl = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TQvSpeedButton::leaveEvent(QEvent* event) {
    FMouseInControl = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TQvSpeedButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disabling the button mid-press stops repetition and forgets the press.
        if (!isEnabled()) {
            FRepeatTimer.stop();
            FPressedByMouse = false;
        }
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        // Both cached variants are built from palette colours, so a new palette must rebuild them.
        InvalidatePictureCache();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace vv
