/*
 * Lets worker threads queue calls for the GUI thread and block until they finish, and provides a
 * recursive lock that the GUI thread may enter on behalf of the worker it is serving. Calls sit in
 * one shared queue under callsMutex. Each posted serve drains the queue, and every state change is
 * announced through callFinished. A waiting caller wakes on that signal and checks whether its
 * call is done or withdrawn.
 */
#include "ThreadSync.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <deque>
#include <memory>

namespace vv {

namespace {

// Started, Done and Cancelled change only under callsMutex. Started tells the waiter it may no
// longer cancel, because the GUI thread has taken the call.
struct TMainThreadCall {
    std::function<void()> Method;
    const void* Tag = nullptr;
    std::thread::id Caller;
    bool Started = false;
    bool Done = false;
    bool Cancelled = false;
    std::exception_ptr Error;
};

std::mutex callsMutex;
std::condition_variable callFinished;
std::deque<std::shared_ptr<TMainThreadCall>> pendingCalls;

// The worker whose call the GUI thread is running, if any.
thread_local std::thread::id actingFor;

} // namespace

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

bool RunBlockingInMainThread(const void* tag, const std::function<void()>& method, const std::atomic<bool>* abandoned) {
    if (IsMainThread()) {
        method();
        return true;
    }
    auto call = std::make_shared<TMainThreadCall>();
    call->Method = method;
    call->Tag = tag;
    call->Caller = std::this_thread::get_id();
    std::unique_lock lock(callsMutex);
    // Checked under callsMutex: if CancelMainThreadCalls already ran, the flag is seen here;
    // otherwise the call is queued first, and the later cancel removes it.
    if (abandoned && *abandoned) return false;
    pendingCalls.push_back(call);
    lock.unlock();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { ServeMainThreadCalls(); }, Qt::QueuedConnection);
    lock.lock();
    callFinished.wait(lock, [&] {
        // Re-evaluated on every wake; a call the GUI thread has already started is always waited
        // for, never cancelled.
        if (!call->Done && !call->Started && abandoned && *abandoned) call->Cancelled = true;
        return call->Done || call->Cancelled;
    });
    // A call cancelled by the predicate may still be queued; CancelMainThreadCalls already erased
    // its own.
    if (call->Cancelled) std::erase(pendingCalls, call);
    if (call->Error) std::rethrow_exception(call->Error);
    return call->Done;
}

void CancelMainThreadCalls(const void* tag) {
    std::lock_guard lock(callsMutex);
    for (auto it = pendingCalls.begin(); it != pendingCalls.end();) {
        if ((*it)->Tag == tag) {
            (*it)->Cancelled = true;
            it = pendingCalls.erase(it);
        } else {
            ++it;
        }
    }
    callFinished.notify_all();
}

void ServeMainThreadCalls() {
    if (!IsMainThread()) return;
    for (;;) {
        std::shared_ptr<TMainThreadCall> call;
        {
            std::lock_guard lock(callsMutex);
            while (!pendingCalls.empty() && pendingCalls.front()->Cancelled) pendingCalls.pop_front();
            if (pendingCalls.empty()) return;
            call = pendingCalls.front();
            pendingCalls.pop_front();
            call->Started = true;
        }
        // The previous value is restored afterwards, since a call may serve further calls from
        // inside TThreadLock::Lock.
        const std::thread::id previous = actingFor;
        actingFor = call->Caller;
        try {
            call->Method();
        } catch (...) {
            call->Error = std::current_exception();
        }
        actingFor = previous;
        std::lock_guard lock(callsMutex);
        call->Done = true;
        callFinished.notify_all();
    }
}

void TThreadLock::Lock() {
    const std::thread::id self = std::this_thread::get_id();
    const bool mainThread = IsMainThread();
    std::unique_lock lock(FMutex);
    for (;;) {
        if (FCount == 0) {
            FOwner = self;
            FCount = 1;
            return;
        }
        // Re-entry by the holder, or by the GUI thread while it runs a call for the holder, only
        // raises the count.
        if (FOwner == self || (actingFor != std::thread::id() && FOwner == actingFor)) {
            ++FCount;
            return;
        }
        if (mainThread) {
            // The holder may be a worker waiting for the GUI thread: serve it.
            lock.unlock();
            ServeMainThreadCalls();
            lock.lock();
            // Polls every millisecond, because a newly queued call does not signal FReleased.
            FReleased.wait_for(lock, std::chrono::milliseconds(1));
        } else {
            FReleased.wait(lock);
        }
    }
}

void TThreadLock::Unlock() {
    std::lock_guard lock(FMutex);
    // An unlock without a matching lock is ignored, so the count never goes negative.
    if (FCount > 0 && --FCount == 0) {
        FOwner = std::thread::id();
        FReleased.notify_all();
    }
}

bool TThreadLock::HeldByCurrentThread() {
    std::lock_guard lock(FMutex);
    return FCount > 0 && FOwner == std::this_thread::get_id();
}

} // namespace vv
