#pragma once
// The preview window: plays a copy of the document in a modal tool window
// with a slider over the frames, the frame number and six player buttons.
#include <QDialog>

class QFrame;
class QLabel;

namespace vv {

class TGIFImage;
class TQvGIFVavavezo;
class TQvSlider;
class TSpeedBar;
class TSpeedItem;

class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewForm(QWidget* parent = nullptr);
    ~TPreviewForm() override;

    QWidget* ImagePanel = nullptr;
    TQvGIFVavavezo* Image = nullptr;
    QWidget* SliderPanel = nullptr;
    TQvSlider* Slider = nullptr;
    TSpeedBar* SpeedBar = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* FrameNo = nullptr;
    TSpeedItem* PlayBtn = nullptr;
    TSpeedItem* StopBtn = nullptr;
    TSpeedItem* RewindBtn = nullptr;
    TSpeedItem* BackBtn = nullptr;
    TSpeedItem* NextBtn = nullptr;
    TSpeedItem* ForwardBtn = nullptr;

    // Handlers, named as the form binds them.
    void ImageChanged();
    void ImageFrameChanged();
    void ImageStartStop();
    void SliderChange();
    void PlayBtnClick();
    void StopBtnClick();
    void RewindBtnClick();
    void BackBtnClick();
    void NextBtnClick();
    void ForwardBtnClick();
    // Return true when the key was consumed.
    bool FormKeyDown(int key);
    bool FormKeyPress(int key);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateSpeedBar();
    void AdjustWindowSize();
    void UpdatePlayerButtons();
    void LayoutPanels();

    QFrame* FImageBevel = nullptr;
};

// Shows the document in the preview window and returns when it is closed.
// The window works on a copy; the document is never changed.
void ShowPreview(TGIFImage& document, QWidget* parent = nullptr);

} // namespace vv
