#pragma once
// TQvLabel: a label with an optional shadow copy of its text, an engraved
// look when disabled, a focus rectangle while its associated control has the
// focus, and an accelerator that focuses that control.
#include <QColor>
#include <QPointer>
#include <QWidget>

class QShortcut;

namespace vv {

enum class TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

class TQvCustomLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ShadowSize READ ShadowSize WRITE SetShadowSize)
    Q_PROPERTY(bool ShowFocus READ ShowFocus WRITE SetShowFocus)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    explicit TQvCustomLabel(QWidget* parent = nullptr);
    ~TQvCustomLabel() override;

    // The text; "&" marks the accelerator, "&&" is a plain "&", "\n" breaks lines.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* control);
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool value);

    int ShadowSize() const { return FShadowSize; }
    void SetShadowSize(int value);
    TShadowPosition ShadowPos() const { return FShadowPos; }
    void SetShadowPos(TShadowPosition value);
    // Invalid: the palette's button highlight colour.
    QColor ShadowColor() const;
    void SetShadowColor(const QColor& color);

    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment horizontal);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    // The rectangle the text (without its shadow) occupies.
    QRect TextRect() const;
    // True while the focus rectangle is drawn.
    bool FocusShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int TextFlags() const;
    int FocusMargin() const;
    QSize TextSize() const;
    void AdjustBounds();
    void UpdateShortcut();

    QString FCaption;
    QPointer<QWidget> FFocusControl;
    bool FShowFocus = false;
    int FShadowSize = 1;
    TShadowPosition FShadowPos = TShadowPosition::spLeftTop;
    QColor FShadowColor;
    bool FShowAccelChar = true;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    TTextLayout FLayout = TTextLayout::tlTop;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = false;
    QShortcut* FShortcut = nullptr;
};

class TQvLabel : public TQvCustomLabel {
    Q_OBJECT
public:
    using TQvCustomLabel::TQvCustomLabel;
};

} // namespace vv
