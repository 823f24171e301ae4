#pragma once
// TQvHintWindow: the program's hint bubble (rectangle, rounded rectangle or
// ellipse, optionally with a tail pointing at the mouse) with a dithered drop
// shadow over a copy of the screen behind it.
#include "platform/qt/Application.h"
#include "platform/qt/HintWindow.h"

#include <QImage>
#include <QPainterPath>

#include <cstdint>

namespace vv {

// Hint settings: shape 0 rectangle, 1 rounded rectangle, 2 ellipse; shadow
// depth in pixels; tail; text alignment 0 left, 1 right, 2 centred.
extern std::uint8_t HintShape;
extern std::uint8_t HintShadowDepth;
extern bool HintWithTail;
extern std::uint8_t HintTextAlignment;

// Stores the settings and makes TQvHintWindow the application's hint window.
void ConfigureHints(int shape, int shadowDepth, bool withTail, int alignment);
// Makes hintClass the application's hint window class, re-creating the hint
// window when hints are on.
void InstallHintWindowClass(THintWindowClass hintClass);

class TQvHintWindow : public THintWindow {
    Q_OBJECT
public:
    explicit TQvHintWindow(QWidget* parent = nullptr);

    QRect CalcHintRect(int maxWidth, const QString& hint) override;
    void ActivateHint(const QRect& rect, const QString& hint) override;

    // Where a hint of the given size goes: proposed is the platform's place
    // for it, mouse the pointer, all in the coordinates of a screen of
    // screenSize whose top-left is 0,0. Past the right or bottom edge the
    // hint moves back onto the screen, or before the pointer when it would
    // cover it; it never leaves the screen at the left or top.
    static QPoint HintPosition(QPoint proposed, QSize size, QPoint mouse, QSize screenSize, bool withTail);
    // The corner the tail leaves from for a window placed at bounds.
    static int TailCornerFor(const QRect& bounds, QPoint mouse);

    QRect BubbleRect() const { return FBubbleRect; }
    QRect TextRect() const { return FTextRect; }
    int Radius() const { return FRadius; }
    int TailSize() const { return FTailSize; }
    int TailOffset() const { return FTailOffset; }
    int TailCorner() const { return FTailCorner; }
    const QImage& Background() const { return FBackground; }

    // The bubble outline in window coordinates (with the tail when there is one).
    QPainterPath BubblePath() const;
    // The window's picture as paint shows it.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A copy of the screen inside rect (global); null when the screen cannot
    // be read, and the shadow then lies over the window background.
    virtual QImage CaptureScreen(const QRect& rect);

private:
    bool Decorated() const { return HintShape != 0 || HintShadowDepth != 0 || HintWithTail; }
    int AlignmentFlag() const;

    QRect FBubbleRect;
    QRect FTextRect;
    int FRadius = 6;
    int FTailSize = 0;
    int FTailOffset = 0;
    int FTailCorner = 2;
    QImage FBackground;
};

} // namespace vv
