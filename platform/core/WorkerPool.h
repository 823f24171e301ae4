#pragma once
// A small pool of workers, one per core, for work split into independent
// numbered pieces whose results the calling thread takes up in order (frames
// decoded, encoded or reduced while progress is reported from the thread that
// asked). The calling thread is one of the workers while its batch runs.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vv {

class TWorkerPool {
public:
    // workers below 2 run every piece on the calling thread.
    explicit TWorkerPool(int workers);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    int Workers() const { return FWorkers; }
    // Pieces whose results may exist at once, worked or waiting for the caller.
    std::size_t MostPiecesHeld() const;

    // Runs work(i) for every i below count on the workers (the calling
    // thread among them), handed out in
    // increasing order and at most a few pieces ahead of the caller, and
    // take(i) on the calling thread in the order 0, 1, 2 ... as soon as
    // work(i) is done. An exception from work(i) or take(i) reaches the
    // caller at piece i, after the workers have finished the pieces they
    // hold and taken no further ones. A call made while a batch runs (from
    // take, say) runs on the calling thread alone.
    void ForEachInOrder(std::size_t count, const std::function<void(std::size_t)>& work,
                        const std::function<void(std::size_t)>& take);

    // Cores of the machine (at least 1).
    static int CoreCount();
    // The pool the codec uses; one worker per core unless set otherwise.
    static TWorkerPool& Shared();
    // Replaces the shared pool by one of that many workers (0: one per core).
    static void SetSharedWorkers(int workers);

private:
    struct TBatch;
    void WorkerLoop();
    // Works the batch's next piece, unlocking while it runs.
    void WorkNextPiece(TBatch& batch, std::unique_lock<std::mutex>& lock);
    void RunInline(std::size_t count, const std::function<void(std::size_t)>& work,
                   const std::function<void(std::size_t)>& take);

    int FWorkers = 1;
    std::vector<std::thread> FThreads; // the workers but the caller
    std::mutex FMutex;
    std::condition_variable FWorkReady; // a piece may be taken, or the pool stops
    std::condition_variable FPieceDone;
    TBatch* FBatch = nullptr;
    bool FStopping = false;
    std::mutex FBatchGate; // one batch at a time
};

} // namespace vv
