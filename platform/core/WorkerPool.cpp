#include "platform/core/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace vv {

struct TWorkerPool::TBatch {
    std::size_t Count = 0;
    std::size_t Next = 0;  // the next piece to hand out
    std::size_t Limit = 0; // pieces from here on wait until the caller catches up
    std::size_t Running = 0;
    bool Stopped = false;
    const std::function<void(std::size_t)>* Work = nullptr;
    std::vector<char> Done;
    std::vector<std::exception_ptr> Errors;

    bool HasPieceToHandOut() const { return !Stopped && Next < Count && Next < Limit; }
};

namespace {

// How far the workers may run ahead of the caller, per worker: enough to
// keep them busy while the caller reports, little enough to bound what the
// finished pieces hold.
constexpr std::size_t PiecesAheadPerThread = 2;

std::mutex& SharedPoolMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<TWorkerPool>& SharedPool() {
    static std::unique_ptr<TWorkerPool> pool;
    return pool;
}

} // namespace

TWorkerPool::TWorkerPool(int workers) : FWorkers(std::max(1, workers)) {
    // The calling thread works too while its batch runs: one thread fewer.
    FThreads.reserve(static_cast<std::size_t>(FWorkers - 1));
    for (int i = 1; i < FWorkers; ++i) FThreads.emplace_back([this] { WorkerLoop(); });
}

TWorkerPool::~TWorkerPool() {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWorkReady.notify_all();
    for (std::thread& thread : FThreads) thread.join();
}

std::size_t TWorkerPool::MostPiecesHeld() const {
    return FThreads.empty() ? 1 : PiecesAheadPerThread * std::size_t(FWorkers) + 1;
}

int TWorkerPool::CoreCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

TWorkerPool& TWorkerPool::Shared() {
    const std::lock_guard lock(SharedPoolMutex());
    std::unique_ptr<TWorkerPool>& pool = SharedPool();
    if (!pool) pool = std::make_unique<TWorkerPool>(CoreCount());
    return *pool;
}

void TWorkerPool::SetSharedWorkers(int workers) {
    const std::lock_guard lock(SharedPoolMutex());
    SharedPool() = std::make_unique<TWorkerPool>(workers > 0 ? workers : CoreCount());
}

void TWorkerPool::WorkerLoop() {
    std::unique_lock lock(FMutex);
    for (;;) {
        FWorkReady.wait(lock, [this] { return FStopping || (FBatch && FBatch->HasPieceToHandOut()); });
        if (FStopping) return;
        WorkNextPiece(*FBatch, lock);
        FPieceDone.notify_all();
    }
}

void TWorkerPool::WorkNextPiece(TBatch& batch, std::unique_lock<std::mutex>& lock) {
    const std::size_t piece = batch.Next++;
    ++batch.Running;
    lock.unlock();
    std::exception_ptr error;
    try {
        (*batch.Work)(piece);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    batch.Errors[piece] = error;
    batch.Done[piece] = 1;
    --batch.Running;
}

void TWorkerPool::RunInline(std::size_t count, const std::function<void(std::size_t)>& work,
                            const std::function<void(std::size_t)>& take) {
    for (std::size_t i = 0; i < count; ++i) {
        work(i);
        take(i);
    }
}

void TWorkerPool::ForEachInOrder(std::size_t count, const std::function<void(std::size_t)>& work,
                                 const std::function<void(std::size_t)>& take) {
    std::unique_lock gate(FBatchGate, std::try_to_lock);
    if (FThreads.empty() || count < 2 || !gate.owns_lock()) {
        RunInline(count, work, take);
        return;
    }
    TBatch batch;
    batch.Count = count;
    batch.Work = &work;
    batch.Done.assign(count, 0);
    batch.Errors.resize(count);
    const std::size_t ahead = PiecesAheadPerThread * std::size_t(FWorkers);
    batch.Limit = ahead;
    std::unique_lock lock(FMutex);
    FBatch = &batch;
    FWorkReady.notify_all();
    // Stops the workers and waits for the pieces they hold before the
    // batch, which lives on this stack, goes away.
    auto finish = [&] {
        batch.Stopped = true;
        FPieceDone.wait(lock, [&] { return batch.Running == 0; });
        FBatch = nullptr;
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Waiting for piece i, the caller works the next pieces itself: on
        // every core a worker, and none waits for a sleeping caller to wake.
        while (batch.Done[i] == 0) {
            if (batch.HasPieceToHandOut())
                WorkNextPiece(batch, lock);
            else
                FPieceDone.wait(lock);
        }
        if (batch.Errors[i]) {
            finish();
            std::rethrow_exception(batch.Errors[i]);
        }
        lock.unlock();
        try {
            take(i);
        } catch (...) {
            lock.lock();
            finish();
            throw;
        }
        lock.lock();
        batch.Limit = i + 1 + ahead;
        FWorkReady.notify_all();
    }
    finish();
}

} // namespace vv
