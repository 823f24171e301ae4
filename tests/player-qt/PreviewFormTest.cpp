// The preview window: its buttons' enabling, the slider, the keys, the
// window size, and closing while playing.
#include "editor/PreviewForm.h"
#include "EventPump.h"
#include "GifBuilder.h"
#include "player/GifPlayer.h"
#include "services/Slider.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h" // completes the speed bar's setup window type

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace vv::test {
namespace {

// Frame i is full-size in palette index i % 4.
TGifPlan Animation(int frames, int width = 8, int height = 6) {
    TGifPlan plan{width, height, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, 0, {}};
    for (int i = 0; i < frames; ++i) plan.Frames.push_back(SolidFrame(0, 0, width, height, std::uint8_t(i % 4), 1));
    return plan;
}

// A preview set up as ShowPreview does it, shown without a modal loop.
std::unique_ptr<TPreviewForm> OpenPreview(TGIFImage& document, bool loop) {
    auto form = std::make_unique<TPreviewForm>();
    // SetImage copies the document, so later steps act on the player's copy.
    form->Image->SetImage(&document);
    form->Image->SetLoop(loop);
    // Back to frame 0, since the copy took over the document's frame index.
    form->Image->Image().SetFrameIndex(0);
    form->show();
    return form;
}

void Press(QWidget* target, int key) {
    // sendEvent delivers synchronously, so the key's effect is visible on the next line.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Enabled states of Play, Stop, Rewind, Back, Next, Forward.
std::vector<bool> Buttons(const TPreviewForm& form) {
    return {form.PlayBtn->Enabled(), form.StopBtn->Enabled(), form.RewindBtn->Enabled(),
            form.BackBtn->Enabled(), form.NextBtn->Enabled(), form.ForwardBtn->Enabled()};
}

// Rewind is off at frame 0, and so is Back unless looping; at the last frame Next is off unless
// looping and Forward is off either way; playing swaps Play for Stop.
TEST(PreviewForm, ButtonsFollowTheFrameThePlayStateAndLooping) {
    struct Case {
        int Frame;
        bool Playing;
        bool Loop;
        std::vector<bool> Expected;
    } cases[] = {
        {0, false, true, {true, false, false, true, true, true}},
        {0, false, false, {true, false, false, false, true, true}},
        {1, false, false, {true, false, true, true, true, true}},
        {2, false, false, {true, false, true, true, false, false}},
        {2, false, true, {true, false, true, true, true, false}},
        {1, true, true, {false, true, true, true, true, true}},
    };
    auto document = LoadGif(Animation(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.Frame << (c.Playing ? " playing" : "")
                                        << (c.Loop ? " looping" : ""));
        auto form = OpenPreview(*document, c.Loop);
        form->Image->SetFrameIndex(c.Frame);
        if (c.Playing) form->PlayBtnClick();
        EXPECT_EQ(Buttons(*form), c.Expected);
        // FrameNo counts from 1, while the slider holds the 0-based index.
        EXPECT_EQ(form->FrameNo->text(), QString::number(c.Frame + 1));
        EXPECT_EQ(form->Slider->Value(), c.Frame);
    }
}

TEST(PreviewForm, SteppingWrapsWhenLoopingAndStopsAtTheEndsOtherwise) {
    auto document = LoadGif(Animation(3));
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        auto form = OpenPreview(*document, loop);
        // Back from frame 0 wraps to 2 when looping and stays at 0 otherwise.
        form->BackBtnClick();
        EXPECT_EQ(form->Image->FrameIndex(), loop ? 2 : 0);
        form->ForwardBtnClick();
        // Forward jumps to the last frame; Next then wraps to 0 when looping and stays at 2
        // otherwise.
        form->NextBtnClick();
        EXPECT_EQ(form->Image->FrameIndex(), loop ? 0 : 2);
        form->RewindBtnClick();
        EXPECT_EQ(form->Image->FrameIndex(), 0);
    }
    auto form = OpenPreview(*document, true);
    EXPECT_TRUE(form->BackBtn->AllowTimer());
    EXPECT_TRUE(form->NextBtn->AllowTimer());
    EXPECT_FALSE(form->PlayBtn->AllowTimer());
}

TEST(PreviewForm, SliderRunsOverTheFramesAndSnapsBackWhenRefused) {
    struct Case {
        int Frames;
        int Maximum;
    } cases[] = {{3, 2}, {2, 1}, {1, 1}};
    // The maximum is frames - 1 but never below 1, so a one-frame slider still runs 0..1 while
    // disabled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Frames);
        auto document = LoadGif(Animation(c.Frames));
        auto form = OpenPreview(*document, true);
        EXPECT_EQ(form->Slider->MaxValue(), c.Maximum);
        EXPECT_EQ(form->Slider->isEnabled(), c.Frames > 1);
        EXPECT_EQ(form->SpeedBar->isEnabled(), c.Frames > 1);
        form->Slider->SetValue(1);
        // One frame: the player refuses frame 1 and the slider returns to 0.
        EXPECT_EQ(form->Image->FrameIndex(), c.Frames > 1 ? 1 : 0);
        EXPECT_EQ(form->Slider->Value(), form->Image->FrameIndex());
    }
}

// The preview's slider is drawn plain: with the focus it looks as without,
// and no tick marks stand below its thumb.
TEST(PreviewForm, SliderShowsNoFocusFrameAndNoTickMarks) {
    auto document = LoadGif(Animation(3));
    auto form = OpenPreview(*document, true);
    // Focus arrives through the event loop, so the window is activated and the pump waits for it.
    form->activateWindow();
    TQvSlider* slider = form->Slider;
    const QImage unfocused = slider->grab().toImage();
    slider->setFocus();
    PumpEvents(2000, [&] { return slider->hasFocus(); });
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_EQ(slider->grab().toImage(), unfocused);

    const QColor ink = slider->palette().color(QPalette::WindowText);
    const QRect thumb = slider->ThumbRect();
    int inked = 0;
    // Scans up to four rows under the thumb, inside a 2-pixel border, counting pixels in the
    // palette's text colour.
    for (int y = thumb.bottom() + 1; y <= thumb.bottom() + 4 && y < unfocused.height() - 2; ++y)
        for (int x = 2; x < unfocused.width() - 2; ++x) inked += QColor(unfocused.pixel(x, y)) == ink ? 1 : 0;
    EXPECT_EQ(inked, 0);
}

TEST(PreviewForm, KeysPlayStopAndClose) {
    auto document = LoadGif(Animation(3));
    auto form = OpenPreview(*document, true);
    // Keys sent to the slider act as keys on the form.
    Press(form->Slider, Qt::Key_F9);
    EXPECT_TRUE(form->Image->Animate());
    Press(form->Slider, Qt::Key_Escape); // playing: stop
    EXPECT_FALSE(form->Image->Animate());
    EXPECT_TRUE(form->isVisible());
    Press(form.get(), Qt::Key_Return);
    EXPECT_TRUE(form->Image->Animate());
    Press(form.get(), Qt::Key_Escape);
    Press(form.get(), Qt::Key_Escape); // stopped: close
    EXPECT_FALSE(form->isVisible());
    // Closing with Escape rejects the dialog.
    EXPECT_EQ(form->result(), QDialog::Rejected);

    // One frame: everything disabled, F9 does nothing, Enter asks to play anyway.
    auto single = LoadGif(Animation(1));
    auto one = OpenPreview(*single, true);
    // With one frame every button is off and F9 is ignored, but Enter still starts play.
    EXPECT_EQ(Buttons(*one), (std::vector<bool>{false, false, false, false, false, false}));
    EXPECT_EQ(one->FrameNo->text(), QStringLiteral("1"));
    Press(one.get(), Qt::Key_F9);
    EXPECT_FALSE(one->Image->Animate());
    Press(one.get(), Qt::Key_Enter);
    EXPECT_TRUE(one->Image->Animate());
}

TEST(PreviewForm, WindowFitsTheAnimationWithinTheScreen) {
    // A small animation gets a 282 x 156 form, 640 x 480 gets 656 x 570 clamped to the screen, and
    // 4000 x 3000 is capped at the screen size.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    struct Case {
        int Width, Height;
        QSize Expected;
    } cases[] = {
        {8, 6, QSize(282, 12 + 31 + 43 + 70)},
        {640, 480, QSize(std::min(656, screen.width()), std::min(570, screen.height()))},
        {4000, 3000, screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Width);
        auto document = LoadGif(Animation(2, c.Width, c.Height));
        auto form = OpenPreview(*document, true);
        EXPECT_EQ(form->size(), c.Expected);
        if (c.Width == 640) {
            // The player is 12 pixels narrower than the form, e.g. 644 for a 656-wide form.
            EXPECT_EQ(form->Image->size().width(), std::min(656, screen.width()) - 12);
        }
    }
}

TEST(PreviewForm, ShowPreviewPlaysACopyAndClosingWhilePlayingNeverHangs) {
    auto document = LoadGif(Animation(4, 40, 30));
    document->SetLooping(true);
    document->SetFrameIndex(3);
    for (int cycle = 0; cycle < 25; ++cycle) {
        bool sawPlaying = false;
        // Esc stops the playing preview, a second Esc closes it.
        QTimer::singleShot(cycle % 5 * 25, [&] {
            auto* form = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            // The preview must be playing and looping, as the document loops.
            sawPlaying = form->Image->Animate() && form->Image->Loop();
            Press(form, Qt::Key_Escape);
            Press(form, Qt::Key_Escape);
        });
        // Returns once the second Escape closes the preview.
        ShowPreview(*document);
        EXPECT_TRUE(sawPlaying);
    }
    EXPECT_EQ(document->FrameIndex(), 3); // the document's own state is untouched
    EXPECT_EQ(document->Count(), 4);
}

} // namespace
} // namespace vv::test
