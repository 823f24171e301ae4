// TQvTimer: when it fires, on which thread, what parking and destruction do.
// Tick counts are checked with generous windows; no test measures a time.
#include "EventPump.h"
#include "player/PlaybackTimer.h"
#include "player/ThreadSync.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vv::test {
namespace {

bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

struct TickLog {
    std::atomic<int> Ticks{0};
    std::atomic<int> OffGuiTicks{0};
};

TTimerEvent Counting(const std::shared_ptr<TickLog>& log) {
    return [log](TQvTimer&) {
        ++log->Ticks;
        if (!OnGuiThread()) ++log->OffGuiTicks;
    };
}

class TimerTest : public ::testing::Test {
protected:
    void TearDown() override { SetTimerExceptionHandler(nullptr); }
};

TEST_F(TimerTest, StaysParkedWithoutIntervalEnabledOrHandlerAndStartsWhenAHandlerComes) {
    auto log = std::make_shared<TickLog>();
    TQvTimer zeroInterval;
    zeroInterval.SetInterval(0);
    zeroInterval.SetOnTimer(Counting(log));
    TQvTimer disabled;
    disabled.SetInterval(10);
    disabled.SetEnabled(false);
    disabled.SetOnTimer(Counting(log));
    TQvTimer noHandler;
    noHandler.SetInterval(10);
    PumpEvents(150);
    EXPECT_EQ(log->Ticks, 0);
    for (TQvTimer* timer : {&zeroInterval, &disabled, &noHandler}) {
        EXPECT_TRUE(timer->Worker().Parked());
        EXPECT_FALSE(timer->Worker().Running());
    }
    noHandler.SetOnTimer(Counting(log));
    EXPECT_TRUE(noHandler.Worker().Running());
    PumpEvents(2000, [&] { return log->Ticks >= 3; });
    EXPECT_GE(log->Ticks, 3);
}

TEST_F(TimerTest, SyncEventChoosesTheThreadThatRunsTheHandler) {
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synchronised" : "on the worker");
        auto log = std::make_shared<TickLog>();
        TQvTimer timer;
        timer.SetInterval(10);
        timer.SetSyncEvent(sync);
        timer.SetOnTimer(Counting(log));
        PumpEvents(3000, [&] { return log->Ticks >= 5; });
        timer.SetEnabled(false);
        PumpEvents(50);
        EXPECT_GE(log->Ticks, 5);
        EXPECT_EQ(log->OffGuiTicks, sync ? 0 : log->Ticks.load());
    }
}

TEST_F(TimerTest, ExceptionsAreReportedOnEveryCallAndTheTimerKeepsFiring) {
    struct Case {
        const char* Name;
        bool Sync;
        bool Threaded;
        bool Abort;
    } cases[] = {{"synchronised", true, true, false},
                 {"on the worker", false, true, false},
                 {"window timer", true, false, false},
                 {"silent abort", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto reports = std::make_shared<std::atomic<int>>(0);
        SetTimerExceptionHandler([reports](std::exception_ptr error) {
            EXPECT_TRUE(OnGuiThread());
            try {
                std::rethrow_exception(error);
            } catch (const EInvalidGraphicOperation& e) {
                EXPECT_STREQ(e.what(), "tick failed");
            }
            ++*reports;
        });
        auto calls = std::make_shared<std::atomic<int>>(0);
        TQvTimer timer;
        timer.SetInterval(10);
        timer.SetSyncEvent(c.Sync);
        timer.SetThreaded(c.Threaded);
        const bool abort = c.Abort;
        timer.SetOnTimer([calls, abort](TQvTimer&) {
            ++*calls;
            if (abort) throw EAbort();
            throw EInvalidGraphicOperation("tick failed");
        });
        PumpEvents(3000, [&] { return *calls >= 4 && (abort || *reports >= 4); });
        timer.SetEnabled(false);
        PumpEvents(50); // deliver reports still on their way
        EXPECT_GE(*calls, 4);
        if (abort)
            EXPECT_EQ(*reports, 0);
        else
            EXPECT_EQ(*reports, calls->load());
        if (c.Threaded) {
            EXPECT_TRUE(timer.Worker().FatalException());
        }
    }
}

TEST_F(TimerTest, SwitchingThreadedMovesBetweenWorkerAndWindowTimer) {
    auto log = std::make_shared<TickLog>();
    TQvTimer timer;
    timer.SetInterval(10);
    timer.SetOnTimer(Counting(log));
    EXPECT_TRUE(timer.Worker().Running());
    timer.SetThreaded(false);
    EXPECT_TRUE(timer.Worker().Parked());
    EXPECT_TRUE(timer.WindowTimerActive());
    timer.SetThreadPriority(TThreadPriority::tpLower); // only stored
    EXPECT_EQ(timer.ThreadPriority(), TThreadPriority::tpLower);
    EXPECT_TRUE(timer.Worker().Parked());
    const int before = log->Ticks;
    PumpEvents(3000, [&] { return log->Ticks >= before + 3; });
    EXPECT_GE(log->Ticks, before + 3);
    EXPECT_EQ(log->OffGuiTicks, 0);
    timer.SetThreaded(true);
    EXPECT_FALSE(timer.WindowTimerActive());
    EXPECT_TRUE(timer.Worker().Running());
}

TEST_F(TimerTest, ASleepInProgressKeepsItsDeadline) {
    auto log = std::make_shared<TickLog>();
    TQvTimer timer;
    timer.SetInterval(400);
    timer.SetOnTimer(Counting(log));
    PumpEvents(100);
    // A longer interval does not lengthen the sleep in progress: the tick
    // still comes at the old deadline, and the next only after 60 s.
    timer.SetInterval(60000);
    EXPECT_EQ(timer.Worker().Interval(), 60000u);
    PumpEvents(1500);
    EXPECT_EQ(log->Ticks, 1);
}

TEST_F(TimerTest, UnparkingAfterThePassedDeadlineFiresAtOnce) {
    auto log = std::make_shared<TickLog>();
    TQvTimer timer;
    timer.SetInterval(700);
    timer.SetOnTimer(Counting(log));
    PumpEvents(50);
    timer.SetEnabled(false);
    EXPECT_TRUE(timer.Worker().Parked());
    PumpEvents(900);
    EXPECT_EQ(log->Ticks, 0);
    timer.SetEnabled(true);
    // A fresh sleep would take 700 ms; the interrupted one is already over.
    PumpEvents(350, [&] { return log->Ticks >= 1; });
    EXPECT_EQ(log->Ticks, 1);
    // The time spent parked does not shorten the next sleep.
    PumpEvents(300);
    EXPECT_EQ(log->Ticks, 1);
}

// A timer that its own handler stops between two calls (a single play that
// reached its end) ticks one whole interval after it is started again, and
// the pause before that start is never taken for lateness to make up.
TEST_F(TimerTest, AStartAfterAStopFromTheHandlerTicksOneIntervalLater) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(200);
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synchronised" : "on the worker");
        struct Ticks {
            std::mutex Mutex;
            std::vector<Clock::time_point> Times;
            std::size_t Count() {
                std::lock_guard lock(Mutex);
                return Times.size();
            }
        };
        auto ticks = std::make_shared<Ticks>();
        TQvTimer timer;
        timer.SetInterval(static_cast<unsigned>(interval.count()));
        timer.SetSyncEvent(sync);
        timer.SetOnTimer([ticks](TQvTimer& sender) {
            std::size_t count;
            {
                std::lock_guard lock(ticks->Mutex);
                ticks->Times.push_back(Clock::now());
                count = ticks->Times.size();
            }
            if (count == 1) sender.RunInMainThread([&sender] { sender.SetEnabled(false); });
        });
        PumpEvents(3000, [&] { return !timer.Enabled(); });
        ASSERT_FALSE(timer.Enabled());
        PumpEvents(600); // parked, as a stopped player is
        ASSERT_EQ(ticks->Count(), 1u);

        const Clock::time_point start = Clock::now();
        timer.SetEnabled(true);
        PumpEvents(5000, [&] { return ticks->Count() >= 4; });
        timer.SetEnabled(false);
        PumpEvents(50);
        std::lock_guard lock(ticks->Mutex);
        ASSERT_GE(ticks->Times.size(), 4u);
        // Tick k after the start comes no sooner than k intervals after it
        // (a quarter of an interval spared for the clocks).
        for (int k = 1; k < 4; ++k)
            EXPECT_GE(ticks->Times[k] - start, k * interval - interval / 4) << "tick " << k << " after the start";
    }
}

TEST_F(TimerTest, NoCallAfterDestruction) {
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synchronised" : "on the worker");
        auto log = std::make_shared<TickLog>();
        {
            TQvTimer timer;
            timer.SetInterval(5);
            timer.SetSyncEvent(sync);
            timer.SetOnTimer(Counting(log));
            PumpEvents(2000, [&] { return log->Ticks >= 2; });
        }
        const int atDestruction = log->Ticks;
        PumpEvents(200);
        EXPECT_EQ(log->Ticks, atDestruction);
    }
}

TEST_F(TimerTest, DestroyingManySleepingTimersReturnsWithoutWaitingForTheirSleeps) {
    // Each worker sleeps for a minute; destruction must not wait for it (a
    // waiting destructor would hang this test far beyond its time limit).
    for (int i = 0; i < 50; ++i) {
        TQvTimer timer;
        timer.SetInterval(60000);
        timer.SetOnTimer([](TQvTimer&) {});
        EXPECT_TRUE(timer.Worker().Running());
    }
    SUCCEED();
}

TEST_F(TimerTest, RunInMainThreadFromTheWorkerRunsOnTheGuiThreadAndWaits) {
    auto ranOnGui = std::make_shared<std::atomic<int>>(0);
    auto waited = std::make_shared<std::atomic<int>>(0);
    TQvTimer timer;
    timer.SetInterval(10);
    timer.SetSyncEvent(false);
    timer.SetOnTimer([ranOnGui, waited](TQvTimer& sender) {
        bool done = false;
        sender.RunInMainThread([&] {
            if (OnGuiThread()) ++*ranOnGui;
            done = true;
        });
        if (done) ++*waited;
    });
    PumpEvents(3000, [&] { return *waited >= 3; });
    timer.SetEnabled(false);
    PumpEvents(50);
    EXPECT_GE(*waited, 3);
    EXPECT_EQ(*ranOnGui, waited->load());
    // Parked, or on the GUI thread: the method runs at once.
    bool direct = false;
    timer.RunInMainThread([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(ThreadLock, GuiThreadServesAWorkerThatHoldsTheLockAndWaitsForIt) {
    TThreadLock lock;
    std::atomic<bool> workerHasLock{false};
    std::atomic<int> servedWhileHeld{0};
    std::thread worker([&] {
        lock.Lock();
        workerHasLock = true;
        // The GUI thread runs this while the worker holds the lock; acting for
        // the worker, it may take the lock as well.
        RunBlockingInMainThread(&lock, [&] {
            lock.Lock();
            ++servedWhileHeld;
            lock.Unlock();
        });
        lock.Unlock();
    });
    while (!workerHasLock) std::this_thread::yield();
    lock.Lock(); // would deadlock if the GUI thread only waited
    EXPECT_EQ(servedWhileHeld, 1);
    EXPECT_TRUE(lock.HeldByCurrentThread());
    lock.Unlock();
    worker.join();
}

TEST(ThreadLock, AbandonedCallsReturnWithoutRunning) {
    std::atomic<bool> abandoned{false};
    std::atomic<bool> returned{false};
    bool ran = false;
    int tag = 0;
    std::thread worker([&] {
        const bool done = RunBlockingInMainThread(
            &tag, [&] { ran = true; }, &abandoned);
        EXPECT_FALSE(done);
        returned = true;
    });
    QThread::msleep(20); // let the call be posted; the GUI thread does not serve it yet
    abandoned = true;
    CancelMainThreadCalls(&tag);
    worker.join();
    PumpEvents(20);
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace vv::test
