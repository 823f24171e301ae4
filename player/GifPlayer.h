#pragma once
// TQvGIFVavavezo: a control that shows a GIF image and plays it. A TQvTimer
// ticks once per frame delay; each tick moves to the next frame, and every
// paint composes the logical screen up to the current frame by the frames'
// disposal methods and draws it, optionally centred, stretched and with the
// background showing through.
#include "ImageControl.h"
#include "PlaybackTimer.h"
#include "codec/GifImage.h"
#include "player/core/FrameComposer.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vv {

class TQvGIFVavavezo;
using TPlayerEvent = std::function<void(TQvGIFVavavezo& sender)>;

class TQvGIFVavavezo : public TQvImageControl {
    Q_OBJECT
    Q_PROPERTY(bool AsyncDrawing READ AsyncDrawing WRITE SetAsyncDrawing)
    Q_PROPERTY(bool Animate READ Animate WRITE SetAnimate)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(int FrameIndex READ FrameIndex WRITE SetFrameIndex)
    Q_PROPERTY(bool Loop READ Loop WRITE SetLoop)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TQvGIFVavavezo(QWidget* parent = nullptr);
    ~TQvGIFVavavezo() override;

    // With AsyncDrawing the timer runs the ticks on its worker, which paints
    // through RepaintFromAnyThread and hands OnFrameChanged and the stop at
    // the end of a single play to the GUI thread.
    bool AsyncDrawing() const { return FAsyncDrawing; }
    void SetAsyncDrawing(bool value);
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    // Ignores indices outside the frames and the current index.
    int FrameIndex() const { return FFrameIndex; }
    void SetFrameIndex(int index);
    bool Loop() const { return FLoop; }
    void SetLoop(bool value) { FLoop = value; }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    // The control's own image. SetImage copies the picture into it (sharing
    // the frames' data), which reports a change.
    TGIFImage& Image() { return *FImage; }
    void SetImage(const TPersistent* picture);

    TQvTimer& Timer() { return *FTimer; }
    // The timer interval for the current frame (see vv::FrameInterval).
    unsigned FrameInterval() const { return vv::FrameInterval(*FImage, FFrameIndex); }
    const TFrameComposer& Composer() const { return FComposer; }

    const TPaletteEntries* ControlPalette() const override;

    TPlayerEvent OnStart;
    TPlayerEvent OnStop;
    TPlayerEvent OnChange;
    TPlayerEvent OnFrameChanged;

protected:
    virtual void DoChange();
    virtual void DoFrameChanged();
    virtual void DoStart();
    virtual void DoStop();

    void UpdateImageSize() override;
    void DrawCurrentImage(TCanvas& canvas) override;

private:
    void HandleImageChange();
    // The timer's handler while playing: moves to the next frame and shows it.
    void AdvanceFrame();
    // Stores a drawing option under the state lock and shows the change.
    void SetDrawingOption(bool& option, bool value);

    // Read by a drawing worker without the lock.
    std::atomic<bool> FAnimate{false};
    std::unique_ptr<TGIFImage> FImage;
    TQvTimer* FTimer; // a child object; destroyed early by the destructor
    std::atomic<int> FFrameIndex{0};
    bool FStretch = false;
    std::atomic<bool> FLoop{true};
    bool FCenter = false;
    bool FTransparent = true;
    TFrameComposer FComposer;
    bool FAsyncDrawing = false;
    bool FAutoSize = true;
};

} // namespace vv
