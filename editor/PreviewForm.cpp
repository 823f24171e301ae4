/*
 * A modal tool window plays a picture in a player widget, with a frame slider above a speed bar of
 * six buttons and a frame label. The player's change, frame-changed, start and stop callbacks
 * drive every refresh. ImageChanged resets the slider range and the window size. Frame changes
 * move the slider and the label. Both paths end in UpdatePlayerButtons, which enables each button
 * from the frame count, the current index, the play state and looping. The slider and buttons only
 * set the player's frame index or animation flag, and the player's callbacks then bring the
 * controls up to date. An application-wide event filter hands F9, Esc and Enter to the window
 * before its controls see them. ShowPreview shares the document's budget for decoded frames with
 * the player and restores it afterwards.
 */
#include "PreviewForm.h"

#include "codec/GifImage.h"
#include "platform/core/ScopeExit.h"
#include "player/GifPlayer.h"
#include "services/Slider.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h" // completes the speed bar's setup window type

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace vv {

namespace {

// Pictures of the screen's size the player holds while it plays (its
// composition and the images it converts and paints), 32 bits a pixel.
constexpr int PlayerScreens = 4;

// The starting client size, used until the first AdjustWindowSize.
constexpr int DesignClientWidth = 282;
constexpr int DesignClientHeight = 183;
// The gap between a panel's edge and its contents, and the sunken frame's line width;
// AdjustWindowSize adds both on each side of the picture.
constexpr int PanelBorder = 5;
constexpr int PanelBevel = 1;
constexpr int SliderPanelHeight = 43;
constexpr int SpeedBarHeight = 31;
// The smallest picture area the window is sized for, whatever the picture's size.
constexpr int MinPictureWidth = 270;
constexpr int MinPictureHeight = 70;

enum class TGlyph { Play, Stop, Rewind, Back, Next, Forward };

// The buttons' pictures: black shapes on a transparent 16 x 15 ground.
QImage DrawGlyph(TGlyph glyph) {
    QImage image(16, 15, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // The base runs vertically from y 3 to y 11 at baseX, and the tip sits at y 7. A tip right of
    // the base points right: Play's triangle(11, 5) points right, Back's triangle(5, 10) points
    // left.
    auto triangle = [&](int tipX, int baseX) {
        painter.drawPolygon(QPolygon({QPoint(baseX, 3), QPoint(tipX, 7), QPoint(baseX, 11)}));
    };
    switch (glyph) {
    case TGlyph::Play: triangle(11, 5); break;
    case TGlyph::Stop: painter.drawRect(4, 3, 8, 8); break;
    // A bar on the left, then two left-pointing triangles.
    case TGlyph::Rewind:
        painter.drawRect(3, 3, 2, 9);
        triangle(6, 10);
        triangle(10, 14);
        break;
    case TGlyph::Back: triangle(5, 10); break;
    case TGlyph::Next: triangle(10, 5); break;
    case TGlyph::Forward:
        triangle(7, 2);
        triangle(11, 6);
        painter.drawRect(11, 3, 2, 9);
        break;
    }
    return image;
}

} // namespace

TPreviewForm::TPreviewForm(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Preview"));
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPointSize(8);
    setFont(formFont);

    ImagePanel = new QWidget(this);
    ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
    FImageBevel = new QFrame(ImagePanel);
    FImageBevel->setFrameShape(QFrame::Panel);
    FImageBevel->setFrameShadow(QFrame::Sunken);
    FImageBevel->setLineWidth(PanelBevel);
    Image = new TQvGIFVavavezo(FImageBevel);
    Image->setObjectName(QStringLiteral("Image"));
    Image->SetAutoSize(false);
    Image->SetCenter(true);
    // These four callbacks are the only path by which the slider, label and buttons follow the
    // player.
    Image->OnChange = [this](TQvGIFVavavezo&) { ImageChanged(); };
    Image->OnFrameChanged = [this](TQvGIFVavavezo&) { ImageFrameChanged(); };
    Image->OnStart = [this](TQvGIFVavavezo&) { ImageStartStop(); };
    Image->OnStop = [this](TQvGIFVavavezo&) { ImageStartStop(); };

    SliderPanel = new QWidget(this);
    SliderPanel->setObjectName(QStringLiteral("SliderPanel"));
    Slider = new TQvSlider(SliderPanel);
    Slider->setObjectName(QStringLiteral("Slider"));
    Slider->SetBevelStyle(TBevelStyle::bvLowered);
    Slider->SetOptions(0); // no focus frame, no tick marks
    Slider->SetMinValue(0);
    // A placeholder range; ImageChanged sets the maximum from the frame count.
    Slider->SetMaxValue(10);
    Slider->SetIncrement(1);
    Slider->OnChange = [this] { SliderChange(); };

    CreateSpeedBar();
    resize(DesignClientWidth, DesignClientHeight);
    // The window sees key presses before its controls.
    qApp->installEventFilter(this);
}

// Removes the application-wide filter so no later key press reaches a destroyed window.
TPreviewForm::~TPreviewForm() { qApp->removeEventFilter(this); }

void TPreviewForm::CreateSpeedBar() {
    SpeedBar = new TSpeedBar(this);
    SpeedBar->setObjectName(QStringLiteral("SpeedBar"));
    SpeedBar->SetOptions(sbGrayedBtns);
    SpeedBar->SetBtnOffsetHorz(3);
    SpeedBar->SetBtnOffsetVert(3);
    SpeedBar->SetBtnWidth(24);
    SpeedBar->SetBtnHeight(23);
    TSpeedbarSection* tools = SpeedBar->AddSection(QStringLiteral("Tools"));

    // One table row per button. Field is the member that receives the created item, and Click is
    // the handler its OnClick calls.
    struct TButtonDesign {
        TSpeedItem* TPreviewForm::*Field;
        const char* Name;
        const char* Caption;
        int Left;
        bool Enabled;
        bool Repeats;
        TGlyph Glyph;
        void (TPreviewForm::*Click)();
    };
    static const TButtonDesign buttons[] = {
        {&TPreviewForm::PlayBtn, "PlayBtn", "Play", 11, true, false, TGlyph::Play, &TPreviewForm::PlayBtnClick},
        {&TPreviewForm::StopBtn, "StopBtn", "Stop", 35, false, false, TGlyph::Stop, &TPreviewForm::StopBtnClick},
        {&TPreviewForm::RewindBtn, "RewindBtn", "Rewind", 67, false, false, TGlyph::Rewind,
         &TPreviewForm::RewindBtnClick},
        {&TPreviewForm::BackBtn, "BackBtn", "Back One Frame", 91, false, true, TGlyph::Back,
         &TPreviewForm::BackBtnClick},
        {&TPreviewForm::NextBtn, "NextBtn", "Forward One Frame", 115, true, true, TGlyph::Next,
         &TPreviewForm::NextBtnClick},
        {&TPreviewForm::ForwardBtn, "ForwardBtn", "Fast Forward", 139, true, false, TGlyph::Forward,
         &TPreviewForm::ForwardBtnClick},
    };
    for (const TButtonDesign& design : buttons) {
        auto* item = new TSpeedItem(this);
        item->setObjectName(QString::fromLatin1(design.Name));
        item->SetCaption(QString::fromLatin1(design.Caption));
        item->SetHint(QString::fromLatin1(design.Caption) + QLatin1Char('|'));
        item->SetGlyph(DrawGlyph(design.Glyph));
        item->SetLeft(design.Left);
        item->SetTop(3);
        item->SetEnabled(design.Enabled);
        item->SetAllowTimer(design.Repeats);
        SpeedBar->AddItem(tools, item);
        item->SetVisible(true);
        const auto click = design.Click;
        item->OnClick = [this, click] { (this->*click)(); };
        // Fills PlayBtn and the other members, which UpdatePlayerButtons and ShowPreview
        // dereference later.
        this->*design.Field = item;
    }

    Label1 = new QLabel(QStringLiteral("Frame:   "), SpeedBar);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(180, 9);
    // Placeholder text; ImageChanged and ImageFrameChanged replace it with the frame number.
    FrameNo = new QLabel(QStringLiteral("%d"), SpeedBar);
    FrameNo->setObjectName(QStringLiteral("FrameNo"));
    FrameNo->move(224, 9);
}

// Stacks from the bottom up: the speed bar, the slider panel above it, and the image panel over
// the rest, with heights clamped at 0. At 282 x 183 the speed bar starts at y 152, the slider
// panel at y 109, and the picture frame is 272 x 99.
void TPreviewForm::LayoutPanels() {
    const int w = width(), h = height();
    SpeedBar->setGeometry(0, h - SpeedBarHeight, w, SpeedBarHeight);
    SliderPanel->setGeometry(0, h - SpeedBarHeight - SliderPanelHeight, w, SliderPanelHeight);
    Slider->setGeometry(PanelBorder, PanelBorder, w - 2 * PanelBorder, SliderPanelHeight - 2 * PanelBorder);
    const int imageHeight = std::max(0, h - SpeedBarHeight - SliderPanelHeight);
    ImagePanel->setGeometry(0, 0, w, imageHeight);
    FImageBevel->setGeometry(PanelBorder, PanelBorder, std::max(0, w - 2 * PanelBorder),
                             std::max(0, imageHeight - 2 * PanelBorder));
    Image->setGeometry(FImageBevel->contentsRect());
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutPanels();
}

void TPreviewForm::showEvent(QShowEvent* event) {
    ImageChanged();
    // Centres on the screen each time it is shown, after ImageChanged has sized the window.
    if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TPreviewForm::AdjustWindowSize() {
    TGIFImage& picture = Image->Image();
    const int w = picture.ScreenWidth(), h = picture.ScreenHeight(); // 0 when empty
    const int b = PanelBorder + PanelBevel;
    QSize screenSize(INT32_MAX, INT32_MAX);
    if (QScreen* screen = this->screen()) screenSize = screen->geometry().size();
    // With b = 6, a 100 x 50 picture gives width 12 + max(104, 270) = 282 and height 12 + 31 + 43
    // + max(54, 70) = 156. Both are capped at the screen's size.
    const int clientWidth = std::min(2 * b + std::max(w + 4, MinPictureWidth), screenSize.width());
    const int clientHeight = std::min(
        2 * b + SpeedBar->height() + SliderPanel->height() + std::max(h + 4, MinPictureHeight), screenSize.height());
    resize(clientWidth, clientHeight);
}

// For 5 frames at index 4, stopped and not looping: Play and Rewind and Back are on; Stop, Next
// and Forward are off. With looping, Next is on too. With a single frame, every button is off.
void TPreviewForm::UpdatePlayerButtons() {
    const int n = Image->Image().Count();
    const int i = Image->FrameIndex();
    const bool playing = Image->Animate();
    const bool loop = Image->Loop();
    PlayBtn->SetEnabled(!playing && n > 1);
    StopBtn->SetEnabled(playing);
    RewindBtn->SetEnabled(i > 0);
    BackBtn->SetEnabled(n > 1 && (i > 0 || loop));
    NextBtn->SetEnabled(n > 1 && (i < n - 1 || loop));
    ForwardBtn->SetEnabled(i < n - 1);
}

void TPreviewForm::ImageChanged() {
    const int n = Image->Image().Count();
    // The maximum stays at least 1, so the range never collapses for zero or one frame. The slider
    // is disabled then anyway.
    Slider->SetMaxValue(std::max(1, n - 1));
    FrameNo->setText(QString::number(Image->FrameIndex() + 1));
    FrameNo->adjustSize();
    UpdatePlayerButtons();
    Slider->setEnabled(n > 1);
    // The speed bar is disabled along with the slider, so a single-frame picture has no working
    // buttons.
    SpeedBar->setEnabled(Slider->isEnabled());
    AdjustWindowSize();
}

void TPreviewForm::ImageFrameChanged() {
    Slider->SetValue(Image->FrameIndex());
    FrameNo->setText(QString::number(Image->FrameIndex() + 1));
    FrameNo->adjustSize();
    UpdatePlayerButtons();
}

void TPreviewForm::ImageStartStop() { UpdatePlayerButtons(); }

void TPreviewForm::SliderChange() {
    Image->SetFrameIndex(Slider->Value());
    // The slider snaps back when the player refused the value.
    Slider->SetValue(Image->FrameIndex());
}

void TPreviewForm::PlayBtnClick() {
    Image->SetAnimate(true);
    UpdatePlayerButtons();
}

void TPreviewForm::StopBtnClick() {
    Image->SetAnimate(false);
    UpdatePlayerButtons();
}

// The player's frame callback then moves the slider and updates the buttons.
void TPreviewForm::RewindBtnClick() { Image->SetFrameIndex(0); }

void TPreviewForm::BackBtnClick() {
    const int n = Image->Image().Count();
    int j = Image->FrameIndex() - 1;
    // With 5 frames at index 0: looping goes to 4; otherwise the index stays at 0.
    if (j < 0) j = Image->Loop() ? j + n : 0;
    Image->SetFrameIndex(j);
}

void TPreviewForm::NextBtnClick() {
    const int n = Image->Image().Count();
    int j = Image->FrameIndex() + 1;
    // With 5 frames at index 4: looping goes to 0; otherwise the index stays at 4.
    if (j >= n) j = Image->Loop() ? j - n : n - 1;
    Image->SetFrameIndex(j);
}

void TPreviewForm::ForwardBtnClick() { Image->SetFrameIndex(Image->Image().Count() - 1); }

// F9 is consumed even when Play is disabled, so it never reaches a control.
bool TPreviewForm::FormKeyDown(int key) {
    if (key != Qt::Key_F9) return false;
    if (PlayBtn->Enabled()) PlayBtnClick();
    return true;
}

bool TPreviewForm::FormKeyPress(int key) {
    // The first Esc stops playback, and a second one closes the window. Enter only starts playback
    // and is consumed either way.
    if (key == Qt::Key_Escape) {
        if (Image->Animate())
            StopBtnClick();
        else
            reject();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!Image->Animate()) PlayBtnClick();
        return true;
    }
    return false;
}

// The filter sees key presses for the whole application. Only those aimed at a widget inside this
// window are handled, and FormKeyDown is tried before FormKeyPress.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (FormKeyDown(key) || FormKeyPress(key)) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowPreview(TGIFImage& document, QWidget* parent) {
    // Under a budget for decoded frames, the copy the preview plays takes it
    // over: the document keeps only the few frames last shown, and the copy
    // leaves room for the player's screens.
    const std::int64_t budget = document.DecodedBudget();
    // Shrinks the document's budget while the preview is open. The scope guard puts the old budget
    // back on any exit, including an exception from exec.
    if (budget > 0) document.SetDecodedBudget(1);
    const TScopeExit restoreBudget([&] {
        if (budget > 0) document.SetDecodedBudget(budget);
    });
    auto form = std::make_unique<TPreviewForm>(parent);
    form->Image->SetImage(&document);
    if (budget > 0) {
        // At 400 x 300, one screen takes 480,000 bytes and four take 1,920,000. A budget of
        // 10,000,000 with 2,000,000 already decoded leaves 6,080,000. The floor of 1 keeps the
        // player under a budget, since a value of 0 or less means none here.
        const std::int64_t screenBytes = std::int64_t(document.ScreenWidth()) * document.ScreenHeight() * 4;
        form->Image->Image().SetDecodedBudget(
            std::max<std::int64_t>(budget - document.DecodedBytes() - PlayerScreens * screenBytes, 1));
    }
    form->Image->SetLoop(document.Looping());
    // An empty document is not given a frame index.
    if (!document.Empty()) form->Image->Image().SetFrameIndex(0);
    // Starts playing at once when the Play button is enabled.
    if (form->PlayBtn->Enabled()) form->PlayBtnClick();
    // Blocks until the window closes. The form, declared after the scope guard, is destroyed
    // first, so the budget is restored only once the player is gone.
    form->exec();
}

} // namespace vv
