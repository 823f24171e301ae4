#pragma once
// TQvTimer: a timer component that calls OnTimer every Interval milliseconds.
// By default its worker thread (TTimerThread) measures the time and has the
// handler run on the GUI thread, waiting for it; it can also run the handler
// on the worker, or fall back to an ordinary timer on the GUI thread.
#include "platform/core/Exceptions.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace vv {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EOutOfResources"; }
};

inline constexpr const char* SNoTimers = "Not enough timers available";

class TQvTimer;
using TTimerEvent = std::function<void(TQvTimer& sender)>;

// Where exceptions that escape OnTimer go, on the GUI thread. Without a
// handler they reach the application's exception handling (TApplication),
// or the error output when the application is of another kind.
using TTimerExceptionHandler = std::function<void(std::exception_ptr error)>;
void SetTimerExceptionHandler(TTimerExceptionHandler handler);
// Hands an exception of playback (a tick, a paint) to that handling later, on
// the GUI thread, without waiting; the silent abort is dropped.
void ReportPlaybackException(std::exception_ptr error);

// The worker. It is created parked; its thread never waits for the timer and
// ends by itself after termination: everything the two share lives in a
// record that both hold, so the timer can go at once.
class TTimerThread {
public:
    struct TShared;

    explicit TTimerThread(TQvTimer& owner);
    ~TTimerThread();
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    bool Parked() const;
    bool Running() const; // started, not parked, not terminated
    bool Terminated() const;
    unsigned Interval() const;
    // The exception caught in the last failed call, or none.
    std::exception_ptr FatalException() const;

private:
    friend class TQvTimer;
    void Park();
    void Unpark(unsigned interval, TThreadPriority priority);
    void Terminate();
    static void Execute(std::shared_ptr<TShared> shared);

    std::shared_ptr<TShared> FShared;
};

class TQvTimer : public QObject {
    Q_OBJECT
public:
    explicit TQvTimer(QObject* owner = nullptr);
    ~TQvTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned value);
    bool SyncEvent() const { return FSyncEvent; }
    void SetSyncEvent(bool value) { FSyncEvent = value; }
    bool Threaded() const { return FThreaded; }
    void SetThreaded(bool value);
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority value);
    TTimerEvent OnTimer() const;
    void SetOnTimer(TTimerEvent handler);

    // Runs method on the GUI thread and waits for it when called by the
    // running worker; otherwise (no worker, parked, terminated, or on the GUI
    // thread) runs it at once on the calling thread.
    void RunInMainThread(const std::function<void()>& method);

    const TTimerThread& Worker() const { return *FWorker; }
    // True while the hidden window timer runs.
    bool WindowTimerActive() const { return FWindowTimerId != 0; }

protected:
    // Calls OnTimer when enabled, not being destroyed and a handler is set.
    virtual void FireTimer();
    void timerEvent(QTimerEvent* event) override;

private:
    friend class TTimerThread;
    void ApplySettings();
    void StopWindowTimer();

    std::atomic<bool> FEnabled{true};
    unsigned FInterval = 1000;
    std::atomic<bool> FSyncEvent{true};
    bool FThreaded = true;
    TThreadPriority FThreadPriority = TThreadPriority::tpNormal;
    mutable std::mutex FHandlerMutex;
    TTimerEvent FOnTimer;
    std::atomic<bool> FDestroying{false};
    bool FWindowCreated = false; // the hidden window exists (window-timer mode)
    int FWindowTimerId = 0;
    std::unique_ptr<TTimerThread> FWorker;
};

} // namespace vv
