#include "PlaybackTimer.h"

#include "ThreadSync.h"
#include "platform/qt/Application.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vv {

namespace {

std::mutex handlerMutex;
TTimerExceptionHandler exceptionHandler;

void ShowTimerException(std::exception_ptr error) {
    TTimerExceptionHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = exceptionHandler;
    }
    if (handler) {
        handler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (TApplication* app = TApplication::Instance())
            app->HandleException(nullptr, e);
        else
            qWarning("%s", e.what());
    } catch (...) {
        qWarning("Unknown exception in a timer event");
    }
}

bool IsSilentAbort(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Errors waiting for the GUI thread. They travel through a queue of our own
// rather than inside the posted call, so that the hand-over of the exception
// object is ordered by a lock every thread checker sees.
std::mutex pendingMutex;
std::deque<std::exception_ptr> pendingErrors;

void ShowNextPendingException() {
    std::exception_ptr error;
    {
        std::lock_guard lock(pendingMutex);
        if (pendingErrors.empty()) return;
        error = std::move(pendingErrors.front());
        pendingErrors.pop_front();
    }
    ShowTimerException(error);
}

} // namespace

void ReportPlaybackException(std::exception_ptr error) {
    if (IsSilentAbort(error)) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        ShowTimerException(error);
        return;
    }
    {
        std::lock_guard lock(pendingMutex);
        pendingErrors.push_back(std::move(error));
    }
    QMetaObject::invokeMethod(app, ShowNextPendingException, Qt::QueuedConnection);
}

namespace {

// Scheduling niceness of a worker for each priority; raising it above normal
// needs privileges, and a refusal leaves the worker at normal priority.
int NiceOf(TThreadPriority priority) {
    switch (priority) {
    case TThreadPriority::tpIdle: return 19;
    case TThreadPriority::tpLowest: return 10;
    case TThreadPriority::tpLower: return 5;
    case TThreadPriority::tpNormal: return 0;
    case TThreadPriority::tpHigher: return -5;
    case TThreadPriority::tpHighest: return -10;
    case TThreadPriority::tpTimeCritical: return -20;
    }
    return 0;
}

} // namespace

void SetTimerExceptionHandler(TTimerExceptionHandler handler) {
    std::lock_guard lock(handlerMutex);
    exceptionHandler = std::move(handler);
}

struct TTimerThread::TShared {
    std::mutex Mutex;
    std::condition_variable Wake;
    TQvTimer* Owner = nullptr; // cleared when the timer goes
    bool Started = false;
    bool Parked = true;
    bool Terminated = false;
    unsigned Interval = 1000;
    TThreadPriority Priority = TThreadPriority::tpNormal;
    bool PriorityChanged = false;
    // The sleep in progress keeps its deadline across parking.
    bool Sleeping = false;
    std::chrono::steady_clock::time_point Deadline;
    std::optional<std::chrono::steady_clock::time_point> CallReturned;
    std::chrono::steady_clock::duration Overslept{};
    bool SleepParked = false; // the sleep in progress was interrupted by parking
    std::exception_ptr Fatal;
    std::atomic<bool> Abandoned{false}; // set with Terminated; withdraws calls to the GUI thread
    // Held around a call of the timer on the worker itself, so that the timer
    // is not destroyed under it.
    std::mutex CallMutex;
    std::thread::id WorkerId;
};

TTimerThread::TTimerThread(TQvTimer& owner) : FShared(std::make_shared<TShared>()) { FShared->Owner = &owner; }

TTimerThread::~TTimerThread() { Terminate(); }

bool TTimerThread::Parked() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Parked && !FShared->Terminated;
}

bool TTimerThread::Running() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Started && !FShared->Parked && !FShared->Terminated;
}

bool TTimerThread::Terminated() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Terminated;
}

unsigned TTimerThread::Interval() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Interval;
}

std::exception_ptr TTimerThread::FatalException() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Fatal;
}

void TTimerThread::Park() {
    std::lock_guard lock(FShared->Mutex);
    FShared->Parked = true;
    FShared->Wake.notify_all();
}

void TTimerThread::Unpark(unsigned interval, TThreadPriority priority) {
    std::lock_guard lock(FShared->Mutex);
    if (FShared->Terminated) return;
    FShared->Interval = interval;
    if (priority != FShared->Priority) {
        FShared->Priority = priority;
        FShared->PriorityChanged = true;
    }
    FShared->Parked = false;
    if (!FShared->Started) {
        FShared->Started = true;
        std::thread(&TTimerThread::Execute, FShared).detach();
    }
    FShared->Wake.notify_all();
}

void TTimerThread::Terminate() {
    std::thread::id worker;
    {
        std::lock_guard lock(FShared->Mutex);
        if (FShared->Terminated) return;
        worker = FShared->WorkerId;
        FShared->Terminated = true;
        FShared->Abandoned = true;
        FShared->Parked = false;
        FShared->Owner = nullptr;
        FShared->Wake.notify_all();
    }
    // A worker waiting for the GUI thread returns at once; one that is
    // calling the timer on its own thread is let finish first.
    CancelMainThreadCalls(FShared.get());
    if (worker != std::this_thread::get_id()) std::lock_guard wait(FShared->CallMutex);
}

void TTimerThread::Execute(std::shared_ptr<TShared> shared) {
    using Clock = std::chrono::steady_clock;
    {
        std::lock_guard lock(shared->Mutex);
        shared->WorkerId = std::this_thread::get_id();
    }
    for (;;) {
        std::unique_lock lock(shared->Mutex);
        if (shared->Parked && !shared->Sleeping) {
            // Parked between two calls (a single play that reached its end):
            // the next sleep is a whole interval from the start, and nothing
            // of before the parking counts as lateness.
            shared->CallReturned.reset();
            shared->Overslept = Clock::duration::zero();
        }
        shared->Wake.wait(lock, [&] { return shared->Terminated || !shared->Parked; });
        if (shared->Terminated) return;
        if (shared->PriorityChanged) {
            shared->PriorityChanged = false;
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), NiceOf(shared->Priority));
        }
        if (!shared->Sleeping) {
            // The sleep starts when the previous call returned (on whichever
            // thread ran it), not when this worker got the processor back;
            // and what the last sleep overran is not added to the next one.
            shared->Sleeping = true;
            const auto start = shared->CallReturned ? *shared->CallReturned : Clock::now();
            shared->CallReturned.reset();
            const auto interval = std::chrono::milliseconds(shared->Interval);
            shared->Deadline = start + interval - std::min<Clock::duration>(shared->Overslept, interval);
            shared->Overslept = Clock::duration::zero();
        }
        if (shared->Wake.wait_until(lock, shared->Deadline, [&] { return shared->Terminated || shared->Parked; })) {
            shared->SleepParked = true;
            continue; // parked or terminated: the sleep keeps its deadline
        }
        shared->Sleeping = false;
        // Only the system's lateness counts, not time spent parked.
        shared->Overslept = shared->SleepParked ? Clock::duration::zero() : Clock::now() - shared->Deadline;
        shared->SleepParked = false;
        TQvTimer* owner = shared->Owner;
        if (!owner || !owner->FEnabled) continue;
        const bool synchronised = owner->FSyncEvent;
        lock.unlock();

        try {
            if (synchronised) {
                RunBlockingInMainThread(
                    shared.get(),
                    [shared] {
                        TQvTimer* current;
                        {
                            std::lock_guard lock(shared->Mutex);
                            current = shared->Terminated ? nullptr : shared->Owner;
                        }
                        if (current) current->FireTimer();
                        std::lock_guard lock(shared->Mutex);
                        shared->CallReturned = Clock::now();
                    },
                    &shared->Abandoned);
            } else {
                std::lock_guard call(shared->CallMutex);
                TQvTimer* current;
                {
                    std::lock_guard lock(shared->Mutex);
                    current = shared->Terminated ? nullptr : shared->Owner;
                }
                if (current) current->FireTimer();
            }
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            {
                std::lock_guard lock(shared->Mutex);
                shared->Fatal = error;
            }
            ReportPlaybackException(error);
        }
    }
}

TQvTimer::TQvTimer(QObject* owner) : QObject(owner), FWorker(std::make_unique<TTimerThread>(*this)) {}

TQvTimer::~TQvTimer() {
    FDestroying = true;
    FEnabled = false;
    {
        std::lock_guard lock(FHandlerMutex);
        FOnTimer = nullptr;
    }
    FWorker->Terminate();
    StopWindowTimer();
    FWindowCreated = false;
}

void TQvTimer::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    ApplySettings();
}

void TQvTimer::SetInterval(unsigned value) {
    if (value == FInterval) return;
    FInterval = value;
    ApplySettings();
}

void TQvTimer::SetThreaded(bool value) {
    if (value == FThreaded) return;
    FThreaded = value;
    ApplySettings();
}

void TQvTimer::SetThreadPriority(TThreadPriority value) {
    if (value == FThreadPriority) return;
    FThreadPriority = value;
    if (FThreaded) ApplySettings();
}

TTimerEvent TQvTimer::OnTimer() const {
    std::lock_guard lock(FHandlerMutex);
    return FOnTimer;
}

void TQvTimer::SetOnTimer(TTimerEvent handler) {
    bool changesAssignment;
    {
        std::lock_guard lock(FHandlerMutex);
        changesAssignment = static_cast<bool>(FOnTimer) != static_cast<bool>(handler);
        FOnTimer = std::move(handler);
    }
    if (changesAssignment) ApplySettings();
}

void TQvTimer::RunInMainThread(const std::function<void()>& method) {
    // Off the GUI thread the call is always handed over, even while the
    // worker is parked (widgets may only be touched on the GUI thread); once
    // the timer is going away it is dropped.
    RunBlockingInMainThread(FWorker->FShared.get(), method, &FWorker->FShared->Abandoned);
}

void TQvTimer::FireTimer() {
    if (!FEnabled || FDestroying) return;
    if (TTimerEvent handler = OnTimer()) handler(*this);
}

void TQvTimer::StopWindowTimer() {
    if (FWindowTimerId != 0) killTimer(FWindowTimerId);
    FWindowTimerId = 0;
}

void TQvTimer::ApplySettings() {
    const bool shouldRun = FInterval != 0 && FEnabled && OnTimer();
    if (FThreaded) {
        StopWindowTimer();
        FWindowCreated = false;
        FWorker->Park();
        if (shouldRun)
            FWorker->Unpark(FInterval, FThreadPriority);
        else {
            std::lock_guard lock(FWorker->FShared->Mutex);
            FWorker->FShared->Interval = FInterval;
        }
    } else {
        FWorker->Park();
        StopWindowTimer();
        FWindowCreated = true;
        if (shouldRun) {
            FWindowTimerId = startTimer(static_cast<int>(std::min<unsigned>(FInterval, INT32_MAX)));
            if (FWindowTimerId == 0) throw EOutOfResources(SNoTimers);
        }
    }
}

void TQvTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FWindowTimerId) {
        QObject::timerEvent(event);
        return;
    }
    try {
        FireTimer();
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        if (!IsSilentAbort(error)) ShowTimerException(error);
    }
}

} // namespace vv
