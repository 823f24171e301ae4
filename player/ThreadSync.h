#pragma once
// Synchronisation between worker threads and the GUI thread.
//
// A worker may hand a call to the GUI thread and wait for it. While the GUI
// thread runs such a call it acts for the waiting worker: a TThreadLock that
// the worker holds lets the GUI thread in, since the worker cannot touch the
// guarded state until the call returns. And while the GUI thread itself waits
// for a TThreadLock, it keeps serving the workers' calls, so that a worker
// holding the lock and waiting for the GUI thread can never deadlock with it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vv {

// True on the GUI thread (the thread of the application object), and on any
// thread while there is no application object.
bool IsMainThread();

// Runs method on the GUI thread and waits until it has run; on the GUI thread
// (or without an application object) it runs at once. An exception of the
// method is raised again in the caller. Returns false without running the
// method when the call is withdrawn first: when *abandoned is (or becomes)
// true and CancelMainThreadCalls(tag) is called after setting it.
bool RunBlockingInMainThread(const void* tag, const std::function<void()>& method,
                             const std::atomic<bool>* abandoned = nullptr);

// Withdraws the calls with this tag that have not started yet; their callers
// return at once.
void CancelMainThreadCalls(const void* tag);

// Runs the calls that wait for the GUI thread; does nothing on other threads.
void ServeMainThreadCalls();

// A recursive lock for state shared by the GUI thread and a worker (see above).
class TThreadLock {
public:
    TThreadLock() = default;
    TThreadLock(const TThreadLock&) = delete;
    TThreadLock& operator=(const TThreadLock&) = delete;

    void Lock();
    void Unlock();
    bool HeldByCurrentThread();

private:
    std::mutex FMutex;
    std::condition_variable FReleased;
    std::thread::id FOwner;
    int FCount = 0;
};

// Holds a TThreadLock for a scope.
class TThreadLockGuard {
public:
    explicit TThreadLockGuard(TThreadLock& lock) : FLock(lock) { FLock.Lock(); }
    ~TThreadLockGuard() { FLock.Unlock(); }
    TThreadLockGuard(const TThreadLockGuard&) = delete;
    TThreadLockGuard& operator=(const TThreadLockGuard&) = delete;

private:
    TThreadLock& FLock;
};

} // namespace vv
