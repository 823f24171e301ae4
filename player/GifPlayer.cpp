/*
 * Plays a GIF inside an image control. The constructor links the image's change notice to
 * HandleImageChange, which resets the composer, takes the image's frame index and re-times the
 * timer. While Animate is on, each timer tick runs AdvanceFrame, which steps the index under the
 * state lock, fires OnFrameChanged and repaints from whichever thread it is on. DrawCurrentImage
 * composes the current frame and places it by the Stretch, Center and Transparent options. Setters
 * change state under the state lock and then call PictureChanged.
 */
#include "GifPlayer.h"

#include "platform/core/ScopeExit.h"
#include "player/core/KeyedDraw.h"

namespace vv {

TQvGIFVavavezo::TQvGIFVavavezo(QWidget* parent)
    : TQvImageControl(parent), FImage(std::make_unique<TGIFImage>()), FTimer(new TQvTimer(this)) {
    SetPaletteSource(FImage.get());
    FImage->OnChange = [this](TGraphic&) { HandleImageChange(); };
}

TQvGIFVavavezo::~TQvGIFVavavezo() {
    // Set first: from here on PictureChanged does nothing and a waiting tick returns without
    // drawing.
    SetDestroying();
    {
        // A tick already running on the worker reads the handlers under the lock.
        TThreadLockGuard lock(StateLock());
        OnStart = nullptr;
        OnStop = nullptr;
        OnChange = nullptr;
        OnFrameChanged = nullptr;
    }
    // Calls DoStop and PictureChanged, which find the handlers cleared and the control going.
    SetAnimate(false);
    // The timer goes first: its destruction waits for a tick that is running
    // on the worker, and such a tick finds the player going and returns.
    delete FTimer;
    FTimer = nullptr;
    // Taken even though the timer is gone, so the image is not changed while another holder of the
    // lock, such as a paint, still reads it.
    LockState();
    FComposer.Reset();
    FImage->OnChange = nullptr;
    UnlockState();
    // Cleared before the image is freed, so the base control never holds a pointer to a freed
    // image.
    SetPaletteSource(nullptr);
    FImage.reset();
}

void TQvGIFVavavezo::SetAsyncDrawing(bool value) {
    if (value == FAsyncDrawing) return;
    TThreadLockGuard lock(StateLock());
    // Enabled before any worker tick can draw, so the GUI thread and the worker take turns on
    // shared bitmaps.
    if (value) EnableLockedBitmapDraw();
    FTimer->SetSyncEvent(!value);
    FAsyncDrawing = value;
}

void TQvGIFVavavezo::SetAnimate(bool value) {
    if (value == FAnimate) return;
    if (value) {
        FTimer->SetOnTimer([this](TQvTimer&) { AdvanceFrame(); });
        FTimer->SetEnabled(true);
        // Read back from the timer, so Animate stays false if the timer did not start; OnStart is
        // still fired.
        FAnimate = FTimer->Enabled();
        DoStart();
    } else {
        FTimer->SetEnabled(false);
        FTimer->SetOnTimer(nullptr);
        FAnimate = false;
        DoStop();
        // Repaints the frame that playing stopped on.
        PictureChanged();
    }
}

void TQvGIFVavavezo::SetAutoSize(bool value) {
    if (value == FAutoSize) return;
    FAutoSize = value;
    PictureChanged();
}

void TQvGIFVavavezo::SetDrawingOption(bool& option, bool value) {
    if (value == option) return;
    {
        TThreadLockGuard lock(StateLock());
        option = value;
    }
    PictureChanged();
    if (FAnimate) repaint();
}

void TQvGIFVavavezo::SetCenter(bool value) { SetDrawingOption(FCenter, value); }
void TQvGIFVavavezo::SetStretch(bool value) { SetDrawingOption(FStretch, value); }
void TQvGIFVavavezo::SetTransparent(bool value) { SetDrawingOption(FTransparent, value); }

void TQvGIFVavavezo::SetFrameIndex(int index) {
    if (index == FFrameIndex || index < 0 || index >= FImage->Count()) return;
    {
        TThreadLockGuard lock(StateLock());
        FFrameIndex = index;
        if (FImage->Count() > 0) FTimer->SetInterval(FrameInterval());
    }
    DoFrameChanged();
    PictureChanged();
}

void TQvGIFVavavezo::SetImage(const TPersistent* picture) {
    TThreadLockGuard lock(StateLock());
    FImage->Assign(picture);
}

void TQvGIFVavavezo::HandleImageChange() {
    {
        TThreadLockGuard lock(StateLock());
        FComposer.Reset();
        FFrameIndex = FImage->FrameIndex();
        if (FFrameIndex >= 0 && FImage->Count() > 0) FTimer->SetInterval(FrameInterval());
    }
    PictureChanged();
    DoChange();
}

void TQvGIFVavavezo::AdvanceFrame() {
    // Skips a tick on the GUI thread while the control is painted into a background copy, and
    // skips every tick while the control is hidden.
    if ((IsMainThread() && InBackgroundCopy()) || !ShownInParent()) return;
    TThreadLockGuard lock(StateLock());
    // Checked under the lock: the image may be replaced, or playing stopped,
    // while a worker's tick waits for it.
    if (Destroying() || !FAnimate || FImage->Count() < 2) return;
    // Wraps to the first frame: with 5 frames, index 4 becomes 0.
    FFrameIndex = FFrameIndex < FImage->Count() - 1 ? FFrameIndex + 1 : 0;
    {
        LockCanvas();
        const TScopeExit finish([this] {
            UnlockCanvas();
            // Runs after the canvas is unlocked, so the next tick waits as long as the delay of
            // the frame now shown.
            if (FFrameIndex >= 0 && FFrameIndex < FImage->Count()) FTimer->SetInterval(FrameInterval());
        });
        if (FAsyncDrawing && OnFrameChanged)
            FTimer->RunInMainThread([this] {
                // Served while the destructor waits for the lock: no more events.
                if (!Destroying()) DoFrameChanged();
            });
        else
            DoFrameChanged();
        RepaintFromAnyThread();
    }
    // Without Loop, playing stops once the index wraps back to 0. On a worker, the stop is posted
    // to the GUI thread.
    if (!FLoop && FFrameIndex == 0) {
        if (FAsyncDrawing)
            FTimer->RunInMainThread([this] { SetAnimate(false); });
        else
            SetAnimate(false);
    }
}

const TPaletteEntries* TQvGIFVavavezo::ControlPalette() const {
    return FImage && !FImage->Empty() ? FImage->Palette() : nullptr;
}

void TQvGIFVavavezo::DoChange() {
    if (OnChange) OnChange(*this);
}
void TQvGIFVavavezo::DoFrameChanged() {
    if (OnFrameChanged) OnFrameChanged(*this);
}
void TQvGIFVavavezo::DoStart() {
    if (OnStart) OnStart(*this);
}
void TQvGIFVavavezo::DoStop() {
    if (OnStop) OnStop(*this);
}

void TQvGIFVavavezo::UpdateImageSize() {
    if (!FAutoSize || !FImage || FImage->Empty()) return;
    resize(FImage->ScreenWidth(), FImage->ScreenHeight());
}

void TQvGIFVavavezo::DrawCurrentImage(TCanvas& canvas) {
    TThreadLockGuard lock(StateLock());
    // Draws the background first when the image is transparent or empty, so uncovered pixels show
    // what lies behind the control.
    if (FImage->Transparent() || FImage->Empty()) CopyBackground(canvas);
    if (FImage->Empty() || FImage->ScreenWidth() < 1 || FImage->ScreenHeight() < 1) return;
    TColor key = clNone;
    TBitmap& bitmap = FComposer.ComposeFrame(*FImage, FFrameIndex, key, FTransparent);
    TCanvasLock bitmapLock(bitmap.Canvas());
    const int w = bitmap.Width(), h = bitmap.Height();
    TRect dest = Bounds(0, 0, w, h);
    if (FStretch)
        dest = Rect(0, 0, ClientWidth(), ClientHeight());
    else if (FCenter)
        dest = Bounds((ClientWidth() - w) / 2, (ClientHeight() - h) / 2, w, h); // truncates toward zero
    // Keyed drawing is used only when the composer returned a key colour and Transparent is on.
    if (key != clNone && FTransparent)
        DrawBitmapKeyed(canvas, dest, bitmap, Rect(0, 0, w, h), key);
    else
        StretchBitmap(canvas.Target(), dest, bitmap);
}

} // namespace vv
