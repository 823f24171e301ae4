#pragma once
// Memory for bulk data: the pixels of pictures and the bytes of files held
// in memory. The first touch of a fresh page is what opening a long
// animation mostly costs: a 640 x 480 frame spans 75 pages of 4 KiB. Blocks
// of some size therefore come from regions that the kernel may back with
// 2 MiB pages, one fault instead of 512, and freed blocks serve the next
// ones. Small blocks stay on the ordinary heap.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vv {

// Memory of at least bytes, aligned for any scalar type; throws
// std::bad_alloc when there is none.
void* AllocateBulkMemory(std::size_t bytes);
// Gives back what AllocateBulkMemory(bytes) returned.
void FreeBulkMemory(void* memory, std::size_t bytes) noexcept;
// False under AddressSanitizer, where every block is a heap block of its own.
bool BulkMemoryPooled();
// Bytes of pooled blocks handed out now (small blocks count with the heap).
std::size_t BulkMemoryInUse();

// An allocator over bulk memory that leaves new elements uninitialised, for
// data that their writer fills completely right away.
template <typename T> struct TBulkAllocator {
    using value_type = T;
    TBulkAllocator() = default;
    template <typename U> TBulkAllocator(const TBulkAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateBulkMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeBulkMemory(p, n * sizeof(T)); }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const TBulkAllocator<U>&) const noexcept { return true; }
};

} // namespace vv
