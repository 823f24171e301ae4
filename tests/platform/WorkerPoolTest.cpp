// The worker pool: every piece worked once, taken in order on the calling
// thread, which works pieces too, failures and cancels reaching the caller at
// their piece.
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vv {
namespace {

// The parameter is the thread count the pool is built with, instantiated as 1, 2 and 4.
class WorkerPoolTest : public ::testing::TestWithParam<int> {};

TEST_P(WorkerPoolTest, TakesEveryPieceOnceInOrderOnTheCallingThread) {
    TWorkerPool pool(GetParam());
    constexpr std::size_t count = 200;
    std::vector<int> worked(count, 0);
    std::vector<std::size_t> taken;
    const std::thread::id caller = std::this_thread::get_id();
    bool takenElsewhere = false;
    // Each work call adds i+1 to its own slot, so a piece worked twice would leave a larger value;
    // the take records its order and checks the value.
    pool.ForEachInOrder(
        count, [&](std::size_t i) { worked[i] += static_cast<int>(i) + 1; },
        [&](std::size_t i) {
            takenElsewhere = takenElsewhere || std::this_thread::get_id() != caller;
            // What work(i) wrote is seen here.
            EXPECT_EQ(worked[i], static_cast<int>(i) + 1);
            taken.push_back(i);
        });
    // Every take must run on the calling thread, whatever the pool size.
    EXPECT_FALSE(takenElsewhere);
    ASSERT_EQ(taken.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(taken[i], i);
}

TEST_P(WorkerPoolTest, AFailingPieceReachesTheCallerAfterTheOnesBefore) {
    TWorkerPool pool(GetParam());
    std::vector<std::size_t> taken;
    EXPECT_THROW(pool.ForEachInOrder(
                     50,
                     [](std::size_t i) {
                         if (i == 17) throw std::runtime_error("piece 17");
                     },
                     [&](std::size_t i) { taken.push_back(i); }),
                 std::runtime_error);
    // Piece 17 fails in work, so takes 0 to 16 run first and the exception then surfaces in place
    // of take 17: 17 entries, the last being 16.
    ASSERT_EQ(taken.size(), 17u);
    EXPECT_EQ(taken.back(), 16u);
}

TEST_P(WorkerPoolTest, AThrowingTakeStopsTheWorkersSoon) {
    TWorkerPool pool(GetParam());
    std::atomic<std::size_t> worked{0};
    constexpr std::size_t count = 10000;
    // The take for piece 3 throws; with 4 workers the bound below allows at most 4 + 2*4 = 12 of
    // the 10000 pieces to have been worked.
    EXPECT_THROW(pool.ForEachInOrder(
                     count, [&](std::size_t) { ++worked; },
                     [](std::size_t i) {
                         if (i == 3) throw std::runtime_error("cancel");
                     }),
                 std::runtime_error);
    // Only the few pieces handed out ahead of the caller were worked.
    EXPECT_LE(worked.load(), 4 + 2 * std::size_t(std::max(1, pool.Workers())));
}

TEST_P(WorkerPoolTest, ABatchStartedFromATakeRunsOnTheCallingThread) {
    TWorkerPool pool(GetParam());
    std::vector<std::size_t> inner;
    std::size_t outer = 0;
    pool.ForEachInOrder(
        5, [](std::size_t) {},
        [&](std::size_t) {
            ++outer;
            // A batch started inside a take runs on the calling thread instead of queueing behind
            // the busy pool: 5 outer takes times 3 inner takes gives 15.
            pool.ForEachInOrder(
                3, [](std::size_t) {}, [&](std::size_t j) { inner.push_back(j); });
        });
    EXPECT_EQ(outer, 5u);
    EXPECT_EQ(inner.size(), 15u);
}

TEST_P(WorkerPoolTest, RunsOneBatchAfterAnotherWithTheSameThreads) {
    TWorkerPool pool(GetParam());
    // Each round writes round into all 37 slots, so the sum is 37*round; a stale value from an
    // earlier batch would break it.
    for (int round = 0; round < 20; ++round) {
        std::vector<int> values(37, 0);
        std::size_t sum = 0;
        pool.ForEachInOrder(
            values.size(), [&](std::size_t i) { values[i] = round; },
            [&](std::size_t i) { sum += static_cast<std::size_t>(values[i]); });
        EXPECT_EQ(sum, values.size() * static_cast<std::size_t>(round));
    }
}

TEST_P(WorkerPoolTest, TheCallerIsOneOfTheWorkers) {
    // As many pieces as workers, each waiting until all of them run: they
    // meet only if the calling thread works one too.
    TWorkerPool pool(GetParam());
    const std::size_t workers = std::size_t(pool.Workers());
    std::mutex mutex;
    std::condition_variable allRunning;
    std::size_t running = 0;
    std::vector<char> met(workers, 0);
    std::vector<std::thread::id> threads(workers);
    pool.ForEachInOrder(
        workers,
        [&](std::size_t i) {
            // Every piece blocks here until running reaches workers, which needs all pieces
            // running at once, the caller included.
            std::unique_lock lock(mutex);
            threads[i] = std::this_thread::get_id();
            if (++running == workers) allRunning.notify_all();
            // The 10 s limit turns a missing worker into a false entry in met rather than a hang.
            met[i] = allRunning.wait_for(lock, std::chrono::seconds(10), [&] { return running == workers; });
        },
        [](std::size_t) {});
    for (std::size_t i = 0; i < workers; ++i) EXPECT_TRUE(met[i]) << "piece " << i;
    // One of the recorded thread ids must be the test's own thread.
    EXPECT_NE(std::find(threads.begin(), threads.end(), std::this_thread::get_id()), threads.end());
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerPoolTest, ::testing::Values(1, 2, 4));

} // namespace
} // namespace vv
