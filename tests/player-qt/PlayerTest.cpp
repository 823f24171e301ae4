// TQvGIFVavavezo: properties, events in order, playback, drawing options and
// destruction while playing.
#include "EventPump.h"
#include "GifBuilder.h"
#include "player/GifPlayer.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vv::test {
namespace {

// Palette indices 0 to 3 are black, red, green and blue; tests read these back as screen pixels.
const std::vector<std::uint32_t> Colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// n full-screen frames of w x h, frame i in colour i % 4 (i + 1 with a key on colour 0).
TGifPlan Frames(int n, int delayCs = 0, int w = 4, int h = 4) {
    TGifPlan plan{w, h, Colors, 0, {}};
    // Frame i uses index i % 4 and delayCs hundredths of a second, so Frames(3, 20) gives 200 ms
    // per frame.
    for (int i = 0; i < n; ++i) plan.Frames.push_back(SolidFrame(0, 0, w, h, std::uint8_t(i % 4), 1, -1, delayCs));
    return plan;
}

void LoadInto(TQvGIFVavavezo& player, const TGifPlan& plan) {
    // The byte vector stays alive for the whole load, since the read-only stream only points at
    // it.
    const std::vector<std::uint8_t> bytes = BuildGif(plan);
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    player.Image().LoadFromStream(stream);
}

// Records the player's events as text: "start", "stop", "change", "frame N".
struct EventLog {
    std::vector<std::string> Events;
    bool OffGuiThread = false;
    void Attach(TQvGIFVavavezo& player) {
        // note captures this and is copied into each handler, so the log must outlive the player's
        // calls to them.
        auto note = [this](std::string what) {
            // Marks any event raised off the GUI thread, so tests can demand that all events
            // arrive there.
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) OffGuiThread = true;
            Events.push_back(std::move(what));
        };
        player.OnStart = [note](TQvGIFVavavezo&) { note("start"); };
        player.OnStop = [note](TQvGIFVavavezo&) { note("stop"); };
        player.OnChange = [note](TQvGIFVavavezo&) { note("change"); };
        player.OnFrameChanged = [note](TQvGIFVavavezo& p) { note("frame " + std::to_string(p.FrameIndex())); };
    }
};

// grab renders the widget into an image, and one pixel of it is read.
QRgb Screen(QWidget& widget, int x, int y) { return widget.grab().toImage().pixel(x, y); }

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<QWidget>();
        Form->resize(200, 200);
        // The player is a Qt child of Form, so destroying Form also destroys the player.
        Player = new TQvGIFVavavezo(Form.get());
        Form->show();
    }
    std::unique_ptr<QWidget> Form;
    TQvGIFVavavezo* Player = nullptr;
};

TEST_F(PlayerTest, StartsWithItsDefaults) {
    EXPECT_TRUE(Player->AutoSize());
    EXPECT_TRUE(Player->Loop());
    EXPECT_TRUE(Player->Transparent());
    EXPECT_FALSE(Player->Animate());
    EXPECT_FALSE(Player->Center());
    EXPECT_FALSE(Player->Stretch());
    EXPECT_FALSE(Player->AsyncDrawing());
    EXPECT_EQ(Player->FrameIndex(), 0);
    EXPECT_TRUE(Player->Image().Empty());
    EXPECT_EQ(Player->Composer().CompositionIndex(), -1);
    // Enabled with a 1000 ms interval, yet its worker is parked.
    TQvTimer& timer = Player->Timer();
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.SyncEvent());
    EXPECT_TRUE(timer.Threaded());
    EXPECT_TRUE(timer.Worker().Parked());
}

TEST_F(PlayerTest, ImageChangeTakesTheImagesFrameSetsTheIntervalAndSizesTheControl) {
    EventLog log;
    log.Attach(*Player);
    // Delay 7 cs becomes a 70 ms interval, and AutoSize gives the control the 30 x 20 image size;
    // loading reports one change and nothing more.
    LoadInto(*Player, Frames(3, 7, 30, 20));
    EXPECT_EQ(log.Events, std::vector<std::string>{"change"});
    EXPECT_EQ(Player->FrameIndex(), 0);
    EXPECT_EQ(Player->Timer().Interval(), 70u);
    EXPECT_EQ(Player->size(), QSize(30, 20));

    // Assigning another image copies it (sharing its frames) and reports a change.
    auto other = LoadGif(Frames(2, 3));
    other->SetFrameIndex(1);
    Player->SetImage(other.get());
    EXPECT_EQ(log.Events.back(), "change");
    EXPECT_EQ(Player->Image().Count(), 2);
    // SetImage takes over the source's frame index along with its frames.
    EXPECT_EQ(Player->FrameIndex(), 1);
    EXPECT_EQ(Player->Timer().Interval(), 50u); // frame 1's 30 ms, played as 50
}

TEST_F(PlayerTest, FrameIndexOutsideTheFramesOrUnchangedIsIgnored) {
    LoadInto(*Player, Frames(3, 20));
    EventLog log;
    log.Attach(*Player);
    // -1 and 3 lie outside frames 0..2, and 0 is the current frame, so none of them raises an
    // event.
    for (int index : {-1, 3, 0}) Player->SetFrameIndex(index);
    EXPECT_TRUE(log.Events.empty());
    Player->SetFrameIndex(2);
    EXPECT_EQ(log.Events, std::vector<std::string>{"frame 2"});
    // Frame 2's 20 cs delay gives 200 ms.
    EXPECT_EQ(Player->Timer().Interval(), 200u);
}

// With one frame, starting raises only start; the worker stays parked, so no frame change follows.
TEST_F(PlayerTest, OneFrameStartsButNeverTicks) {
    LoadInto(*Player, Frames(1));
    EventLog log;
    log.Attach(*Player);
    Player->SetAnimate(true);
    EXPECT_TRUE(Player->Animate());
    PumpEvents(300);
    EXPECT_EQ(log.Events, std::vector<std::string>{"start"});
    EXPECT_TRUE(Player->Timer().Worker().Parked());
}

TEST_F(PlayerTest, SinglePlayShowsEveryFrameOnceAndStopsOnTheFirst) {
    EventLog log; // outlives both rounds: the player keeps calling it
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "asynchronous drawing" : "drawing on the GUI thread");
        LoadInto(*Player, Frames(3));
        Player->SetAsyncDrawing(async);
        EXPECT_EQ(Player->Timer().SyncEvent(), !async);
        // Not looping: play goes 1, 2, wraps to 0 once and stops there.
        Player->SetLoop(false);
        // A fresh log each round; Attach rebinds the handlers to it.
        log = EventLog{};
        log.Attach(*Player);
        Player->SetAnimate(true);
        // Animate turns itself off at the end of a single play.
        PumpEvents(5000, [&] { return !Player->Animate(); });
        EXPECT_EQ(log.Events, (std::vector<std::string>{"start", "frame 1", "frame 2", "frame 0", "stop"}));
        EXPECT_FALSE(log.OffGuiThread);
        EXPECT_EQ(Player->FrameIndex(), 0);
        PumpEvents(20); // a picture handed over by the worker reaches the screen
        // Frame 0 uses index 0, black.
        EXPECT_EQ(Screen(*Player, 1, 1), qRgb(0, 0, 0));
    }
}

// Played again after it stopped by itself, a single play shows each frame for
// its whole delay: no frame is skipped at the start.
TEST_F(PlayerTest, ASinglePlayStartedAgainShowsEachFrameForItsDelay) {
    using Clock = std::chrono::steady_clock;
    const auto delay = std::chrono::milliseconds(200);
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "asynchronous drawing" : "drawing on the GUI thread");
        LoadInto(*Player, Frames(3, 20));
        Player->SetAsyncDrawing(async);
        Player->SetLoop(false);
        Player->SetAnimate(true);
        PumpEvents(5000, [&] { return !Player->Animate(); });
        ASSERT_FALSE(Player->Animate());
        // A pause after the stop, which must not count as lateness when play restarts.
        PumpEvents(600);

        std::vector<std::pair<int, Clock::time_point>> shown;
        Player->OnFrameChanged = [&](TQvGIFVavavezo& p) { shown.emplace_back(p.FrameIndex(), Clock::now()); };
        const Clock::time_point start = Clock::now();
        Player->SetAnimate(true);
        PumpEvents(5000, [&] { return !Player->Animate(); });
        Player->OnFrameChanged = nullptr;
        ASSERT_EQ(shown.size(), 3u);
        // Change k shows frame (k+1)%3, that is 1, 2, 0, each no sooner than 200, 400 and 600 ms
        // after the restart, less 50 ms of slack.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(shown[k].first, (k + 1) % 3);
            // A quarter of a delay spared for the clocks.
            EXPECT_GE(shown[k].second - start, (k + 1) * delay - delay / 4) << "frame change " << k + 1;
        }
    }
}

TEST_F(PlayerTest, LoopingPlayWrapsAndKeepsGoing) {
    LoadInto(*Player, Frames(2));
    std::vector<int> shown;
    Player->OnFrameChanged = [&](TQvGIFVavavezo& p) { shown.push_back(p.FrameIndex()); };
    Player->SetAnimate(true);
    // Zero delays still tick; the first five changes must alternate, starting from 1.
    PumpEvents(5000, [&] { return shown.size() >= 5; });
    Player->SetAnimate(false);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 5), (std::vector<int>{1, 0, 1, 0, 1}));
}

TEST_F(PlayerTest, ReplacingTheImageWhilePlayingContinuesFromItsFrame) {
    LoadInto(*Player, Frames(3));
    EventLog log;
    log.Attach(*Player);
    Player->SetAnimate(true);
    // Waits for start and the first frame change before swapping images.
    PumpEvents(3000, [&] { return log.Events.size() >= 2; });
    auto replacement = LoadGif(Frames(4));
    replacement->SetFrameIndex(2);
    Player->SetImage(replacement.get());
    EXPECT_EQ(log.Events.back(), "change");
    EXPECT_EQ(Player->FrameIndex(), 2);
    // The replacement's frame 2 is taken over, and the composition index goes back to -1.
    EXPECT_EQ(Player->Composer().CompositionIndex(), -1);
    // Play carries on from frame 2 to frame 3 of the new image.
    PumpEvents(3000, [&] { return log.Events.back() == "frame 3"; });
    EXPECT_EQ(log.Events.back(), "frame 3");

    // One frame: ticks stop coming although Animate stays on.
    Player->SetImage(LoadGif(Frames(1)).get());
    // With one frame no further events come, yet Animate stays true.
    const std::size_t seen = log.Events.size();
    PumpEvents(300);
    EXPECT_EQ(log.Events.size(), seen);
    EXPECT_TRUE(Player->Animate());
}

TEST_F(PlayerTest, CenterStretchAndTransparentPlaceThePicture) {
    // 13 x 4 frames: column c has colour c % 4 (0 black, 1 red, 2 green, 3 blue).
    TGifPlan plan{13, 4, Colors, 0, {}};
    // Column x gets index x % 4, so a pixel's colour tells which source column it came from.
    TFramePlan columns = SolidFrame(0, 0, 13, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 13; ++x) columns.Indices[static_cast<std::size_t>(y * 13 + x)] = std::uint8_t(x % 4);
    plan.Frames.push_back(columns);
    Player->SetAutoSize(false);
    Player->resize(10, 6);
    LoadInto(*Player, plan);
    EXPECT_EQ(Player->size(), QSize(10, 6));

    // Without centring, pixel (0,0) is column 0, black.
    EXPECT_EQ(Screen(*Player, 0, 0), qRgb(0, 0, 0)); // at (0, 0)
    Player->SetCenter(true);
    // (10 - 13) / 2 = -1 and (6 - 4) / 2 = 1: column 1 (red) at x 0, rows 1..4.
    EXPECT_EQ(Screen(*Player, 0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(Screen(*Player, 9, 4), qRgb(0, 255, 0)); // column 10
    Player->SetStretch(true);
    // Stretched, 13 columns are scaled into 10, and x 0 still maps to column 0.
    EXPECT_EQ(Screen(*Player, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Screen(*Player, 9, 5), qRgb(0, 0, 255)); // column 9 * 13 / 10 = 11
}

// Makes the widget fill its own background with the given colour.
void Fill(QWidget& widget, QColor color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

TEST_F(PlayerTest, TransparentKeyShowsTheParentAndOpaqueShowsTheBackgroundColour) {
    // The form's colour is what transparent pixels show where no earlier sibling lies beneath.
    Fill(*Form, QColor(10, 20, 30));
    // Siblings before the player in the parent's child order show through it;
    // those after it never do.
    auto* before = new QWidget(Form.get());
    Fill(*before, Qt::yellow);
    before->setGeometry(0, 0, 1, 1);
    Player->raise(); // the player now comes after it
    auto* after = new QWidget(Form.get());
    Fill(*after, Qt::magenta);
    after->setGeometry(0, 3, 1, 1);
    after->show();
    before->show();
    // Frame 0 transparent in blue (index 3); its left half is blue.
    TGifPlan plan{4, 4, Colors, 0, {SolidFrame(0, 0, 4, 4, 1, 1, 3)}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) plan.Frames[0].Indices[static_cast<std::size_t>(y * 4 + x)] = 3;
    LoadInto(*Player, plan);
    // (0,0) is transparent over the earlier yellow sibling, (1,0) over the bare form, (0,3) is
    // transparent but the later magenta sibling is not drawn into it, and (3,0) is opaque red.
    EXPECT_EQ(Screen(*Player, 0, 0), qRgb(255, 255, 0));
    EXPECT_EQ(Screen(*Player, 1, 0), qRgb(10, 20, 30));
    EXPECT_EQ(Screen(*Player, 0, 3), qRgb(10, 20, 30));
    EXPECT_EQ(Screen(*Player, 3, 0), qRgb(255, 0, 0));
    Player->SetTransparent(false);
    EXPECT_EQ(Screen(*Player, 0, 0), qRgb(0, 0, 255)); // the chosen background, opaque
}

// Deleting the player while it animates must not raise OnStop.
TEST_F(PlayerTest, DestructionSendsNoStop) {
    LoadInto(*Player, Frames(3));
    int stops = 0;
    Player->OnStop = [&](TQvGIFVavavezo&) { ++stops; };
    Player->SetAnimate(true);
    delete Player;
    Player = nullptr;
    EXPECT_EQ(stops, 0);
}

// A control whose drawing always fails.
class TFailingControl : public TQvImageControl {
public:
    using TQvImageControl::TQvImageControl;

protected:
    // Keeps the control at its constructed size.
    void UpdateImageSize() override {}
    void DrawCurrentImage(TCanvas&) override { throw EInvalidGraphicOperation("drawing failed"); }
};

TEST(ImageControl, AFailedPaintShowsTheBackgroundAndReportsTheError) {
    std::vector<std::string> reports;
    // Collects the message of each exception reported from painting.
    SetTimerExceptionHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reports.push_back(e.what());
        }
    });
    QWidget form;
    auto* control = new TFailingControl(&form);
    form.show();
    // grab paints the control, which runs the failing draw.
    const QImage shown = control->grab().toImage();
    PumpEvents(200, [&] { return !reports.empty(); });
    // The handler captures reports by reference, so it is cleared before reports goes out of
    // scope.
    SetTimerExceptionHandler(nullptr);
    EXPECT_EQ(shown.size(), QSize(105, 105));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), "drawing failed");
    // Painting is false again after the failed draw.
    EXPECT_FALSE(control->Painting());
}

// Sixty cycles alternate drawing modes, play for 0 to 120 ms, replace the image every third cycle,
// wait 0 to 60 ms, then destroy the form and, with it, the playing player.
TEST(PlayerStress, DestroyingOrReplacingWhilePlayingNeverHangsOrCrashes) {
    const std::vector<std::uint8_t> three = BuildGif(Frames(3, 0, 40, 30));
    // other outlives every player that copies from it.
    auto other = LoadGif(Frames(2, 0, 20, 20));
    for (int cycle = 0; cycle < 60; ++cycle) {
        QWidget form;
        auto* player = new TQvGIFVavavezo(&form);
        player->SetAsyncDrawing(cycle % 2 == 1);
        int frames = 0;
        player->OnFrameChanged = [&](TQvGIFVavavezo&) { ++frames; };
        form.show();
        TReadOnlyMemoryStream stream(three.data(), three.size());
        player->Image().LoadFromStream(stream);
        player->SetAnimate(true);
        PumpEvents(cycle % 5 * 30);
        if (cycle % 3 == 0) player->SetImage(other.get());
        PumpEvents(cycle % 4 * 20);
    }
    SUCCEED();
}

} // namespace
} // namespace vv::test
