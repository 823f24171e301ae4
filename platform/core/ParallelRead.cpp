/*
 * Splits one large positioned read over the shared worker pool. The buffer is cut into pieces of
 * whole 2 MiB granules, at least one piece per worker, and each piece is filled by its own pread
 * loop. The per-piece counts are then summed only up to the first short piece, so the result
 * matches one sequential read.
 */
#include "ParallelRead.h"

#include "WorkerPool.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace vv {

namespace {

// Reads up to count bytes at offset; returns how many.
std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(handle, buffer + done, count - done, static_cast<off_t>(offset) + off_t(done));
        // A signal interruption retries. Zero (end of file) or any other error stops with the
        // bytes read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

std::size_t ReadAtInPieces(int handle, std::int64_t offset, void* buffer, std::size_t count) {
    char* const target = static_cast<char*>(buffer);
    TWorkerPool& pool = TWorkerPool::Shared();
    const std::size_t pieces = std::max<std::size_t>(1, static_cast<std::size_t>(pool.Workers()));
    // Whole 2 MiB pages of the buffer per piece where the buffer is large.
    constexpr std::size_t Granule = std::size_t(2) << 20;
    // The share per worker is rounded up to whole granules. Example: 10 MiB over 4 workers gives
    // 2.5 MiB, which becomes 4 MiB, so there are 3 pieces of 4, 4 and 2 MiB. A count of 0 yields
    // no pieces and returns 0.
    const std::size_t pieceSize = std::max(Granule, (count / pieces + Granule - 1) / Granule * Granule);
    const std::size_t pieceCount = (count + pieceSize - 1) / pieceSize;
    std::vector<std::size_t> got(pieceCount);
    const auto wanted = [&](std::size_t i) { return std::min(pieceSize, count - i * pieceSize); };
    pool.ForEachInOrder(
        pieceCount,
        [&](std::size_t i) {
            got[i] = ReadAt(handle, offset + std::int64_t(i * pieceSize), target + i * pieceSize, wanted(i));
        },
        [](std::size_t) {});
    // Bytes of pieces after a short one are not contiguous with the earlier data, so they are not
    // counted even if they were read.
    std::size_t done = 0;
    for (std::size_t i = 0; i < pieceCount; ++i) {
        done += got[i];
        if (got[i] != wanted(i)) break;
    }
    return done;
}

} // namespace vv
