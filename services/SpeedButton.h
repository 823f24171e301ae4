#pragma once
// A toolbar-style button: an optional picture and caption, drawn flat (no
// frame until the mouse is over it), greyed while inactive, embossed when
// disabled, sunken and offset by one pixel while pressed; it can repeat its
// click while held down. Speed bar buttons and the ellipsis button of the
// combo edit derive from it.
#include <QAbstractButton>
#include <QImage>
#include <QTimer>

namespace vv {

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TQvSpeedButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool GrayedInactive READ GrayedInactive WRITE SetGrayedInactive)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool AllowTimer READ AllowTimer WRITE SetAllowTimer)
    Q_PROPERTY(int InitPause READ InitPause WRITE SetInitPause)
    Q_PROPERTY(int RepeatInterval READ RepeatInterval WRITE SetRepeatInterval)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)

public:
    static constexpr int DefaultInitPause = 500;
    static constexpr int DefaultRepeatInterval = 100;

    explicit TQvSpeedButton(QWidget* parent = nullptr);

    // The picture: NumGlyphs states side by side (up, disabled, pressed,
    // down). Fully transparent pixels are the picture's transparent colour.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);

    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    bool GrayedInactive() const { return FGrayedInactive; }
    void SetGrayedInactive(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    bool AllowTimer() const { return FAllowTimer; }
    void SetAllowTimer(bool value);
    int InitPause() const { return FInitPause; }
    void SetInitPause(int ms) { FInitPause = ms; }
    int RepeatInterval() const { return FRepeatInterval; }
    void SetRepeatInterval(int ms) { FRepeatInterval = ms; }

    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    // Distance of the picture from the edge; -1 centres picture and caption.
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    // Gap between picture and caption.
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);

    // True while the mouse is over the button (its frame shows when flat).
    bool MouseInControl() const { return FMouseInControl; }
    // True when the button currently draws its frame.
    bool ShowsFrame() const;
    // The picture exactly as the next paint draws it (state variant chosen,
    // greyed or embossed as the state asks); null without a glyph.
    QImage CurrentPicture() const;

    QSize sizeHint() const override;

    // Picture variants, public for reuse by the speed bar's drag image.
    static QImage GrayedImage(const QImage& source, QRgb faceColor);
    static QImage EmbossedImage(const QImage& source, QRgb shadowColor, QRgb highlightColor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Draws face and frame; derived buttons may paint more on top.
    virtual void PaintFace(class QPainter& painter, bool sunken);
    // Drops the cached picture variants (the picture or the palette changed).
    void InvalidatePictureCache();

private:
    enum TGlyphState { gsUp, gsDisabled, gsPressed, gsDown };
    QImage StateImage(TGlyphState state) const;
    void RepeatTick();

    QImage FGlyph;
    int FNumGlyphs = 1;
    bool FFlat = false;
    bool FGrayedInactive = false;
    bool FTransparent = false;
    bool FAllowTimer = false;
    int FInitPause = DefaultInitPause;
    int FRepeatInterval = DefaultRepeatInterval;
    TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FMouseInControl = false;
    bool FPressedByMouse = false;
    QTimer FRepeatTimer;
    // Derived pictures, rebuilt lazily after InvalidatePictureCache.
    mutable QImage FGrayedCache;
    mutable QImage FDisabledCache;
};

} // namespace vv
