#pragma once
// TComboEdit: an edit with a button at its right end (an ellipsis, a drop
// down arrow or a picture of its own) that fires OnButtonClick; the button
// also answers a shortcut, Alt+Down by default.
#include "SpeedButton.h"

#include <QKeySequence>
#include <QLineEdit>

#include <functional>

namespace vv {

enum class TGlyphKind { gkCustom, gkDefault, gkDropDown, gkEllipsis };

// The button of a combo edit.
class TEditButton : public TQvSpeedButton {
    Q_OBJECT
public:
    explicit TEditButton(QWidget* parent = nullptr);
    // Draws the system's drop-down arrow instead of a picture.
    void SetDrawArrow(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FDrawArrow = false;
};

class TCustomComboEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool DirectInput READ DirectInput WRITE SetDirectInput)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)

public:
    static constexpr int DefaultHeight = 21;

    explicit TCustomComboEdit(QWidget* parent = nullptr);

    // False: the text cannot be typed, the button still works.
    bool DirectInput() const { return FDirectInput; }
    void SetDirectInput(bool value);
    // True: neither typing nor the button.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);

    TGlyphKind GlyphKind() const { return FGlyphKind; }
    void SetGlyphKind(TGlyphKind value);
    // The picture for gkCustom.
    QImage Glyph() const { return FCustomGlyph; }
    void SetGlyph(const QImage& glyph);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int value);
    int NumGlyphs() const;
    void SetNumGlyphs(int value);
    QKeySequence ClickKey() const { return FClickKey; }
    void SetClickKey(const QKeySequence& key) { FClickKey = key; }

    // The edit's background colour; an invalid colour gives it back its own.
    QColor Color() const;
    void SetColor(const QColor& color);

    TEditButton* Button() const { return FButton; }
    std::function<void()> OnButtonClick;

    // The ellipsis picture for a button of the given width: a monochrome
    // bitmap max(1, buttonWidth - 6) wide and 4 high with three 2 x 2 black
    // dots on rows 1 and 2 (white elsewhere).
    static QImage EllipsisGlyph(int buttonWidth);

protected:
    // The class's own picture for gkDefault; none here.
    virtual QImage DefaultGlyph() const { return QImage(); }
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void EditButtonClick();

private:
    void UpdateGlyph();
    void PlaceButton();

    bool FDirectInput = true;
    bool FReadOnly = false;
    TGlyphKind FGlyphKind = TGlyphKind::gkCustom;
    QImage FCustomGlyph;
    int FButtonWidth;
    QKeySequence FClickKey = QKeySequence(Qt::ALT | Qt::Key_Down);
    QWidget* FBtnControl = nullptr;
    TEditButton* FButton = nullptr;
};

class TComboEdit : public TCustomComboEdit {
    Q_OBJECT
public:
    using TCustomComboEdit::TCustomComboEdit;
};

} // namespace vv
