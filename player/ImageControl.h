#pragma once
// TQvImageControl: the base of controls that show a picture. It paints
// double-buffered through an off-screen bitmap, guards the derived control's
// state with a recursive lock, can be repainted from a worker thread (the
// worker renders the picture off-screen and hands it to the GUI thread, which
// alone touches the widget) and announces palette changes of its picture.
#include "ThreadSync.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Canvas.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

namespace vv {

// Makes every later draw of a non-empty bitmap hold that bitmap's canvas lock,
// so that threads drawing the same bitmap take turns. Cannot be undone.
void EnableLockedBitmapDraw();

class TQvImageControl : public QWidget {
    Q_OBJECT
public:
    explicit TQvImageControl(QWidget* parent = nullptr);
    ~TQvImageControl() override;

    void LockState() { FStateLock.Lock(); }
    void UnlockState() { FStateLock.Unlock(); }
    TThreadLock& StateLock() { return FStateLock; }
    // The lock of the control's canvas, held by every buffered paint.
    void LockCanvas() { FCanvasLock.Lock(); }
    void UnlockCanvas() { FCanvasLock.Unlock(); }

    // Fills the client area with the control's colour, then draws the picture.
    void PaintBackgroundAndImage(TCanvas& canvas);
    // Repaints at once on the GUI thread; on another thread renders the
    // control off-screen and hands the result to the GUI thread.
    void RepaintFromAnyThread();
    // Realises the picture's palette when it changed; see the .cpp.
    bool NotifyPaletteChange();
    // Called by a derived control after anything that changes what it shows.
    void PictureChanged();

    bool Painting() const { return FPainting; }
    // The control's colour: the parent's background colour.
    TColor Color() const { return FColor; }
    // The client size as the last resize left it; safe to read on any thread.
    int ClientWidth() const { return FClientWidth; }
    int ClientHeight() const { return FClientHeight; }
    // True while the control is painted into another control's background.
    bool InBackgroundCopy() const;

    void SetPaletteSource(TGraphic* source) { FPaletteSource = source; }
    // The control's palette; none unless a derived control answers with its picture's.
    virtual const TPaletteEntries* ControlPalette() const { return nullptr; }

protected:
    virtual void UpdateImageSize() = 0;
    virtual void DrawCurrentImage(TCanvas& canvas) = 0;

    // Paints what lies behind the control; on a worker thread, the copy made by
    // the last paint of the GUI thread.
    void CopyBackground(TCanvas& canvas);
    // True from the start of the destructor of the most derived class on.
    bool Destroying() const { return FDestroying; }
    void SetDestroying() { FDestroying = true; }
    // True while the control is shown inside a parent (read by worker threads).
    bool ShownInParent() const { return FShownInParent; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Draws the control into bitmap (client size, 32 bits) under the canvas lock.
    void RenderOffscreen(TBitmap& bitmap);
    // Refreshes what worker threads read instead of the widget.
    void UpdateShownInParent();
    void UpdateColor();

    bool FPainting = false;
    bool FBufferedPaint = false;
    TThreadLock FStateLock;
    TThreadLock FCanvasLock;
    TGraphic* FPaletteSource = nullptr;
    std::atomic<bool> FDestroying{false};
    std::atomic<bool> FShownInParent{false};
    std::atomic<TColor> FColor{clWhite};
    std::atomic<int> FClientWidth{0};
    std::atomic<int> FClientHeight{0};

    TBitmap FOffscreen;        // the GUI thread's paint buffer, reused
    TBitmap FWorkerOffscreen;  // a worker's paint buffer, reused
    QImage FScreenImage;       // the GUI thread's converted buffer, reused
    TBitmap FBackgroundCopy;   // what lay behind the control at the last GUI paint
    std::mutex FHandOverMutex; // guards FHandedOver, FSpareImage and FBackgroundCopy
    QImage FHandedOver;        // a worker's finished picture for the next paint
    QImage FSpareImage;        // a shown picture, for the worker to convert into next
    QImage FWorkerImage;       // the worker's converted buffer (under the canvas lock)
};

} // namespace vv
