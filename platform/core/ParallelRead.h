#pragma once
// Large reads of a regular file split over the worker pool: copying from the
// page cache, and touching fresh pages of the buffer, run on every core.
#include <cstddef>
#include <cstdint>

namespace vv {

// Reads up to count bytes at offset of the open file handle into buffer,
// in pieces read side by side; returns how many bytes were read from offset
// on before the first short piece, as a single read would. The file position
// does not move.
std::size_t ReadAtInPieces(int handle, std::int64_t offset, void* buffer, std::size_t count);

} // namespace vv
