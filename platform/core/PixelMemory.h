#pragma once
// Memory for the pixels of big pictures. The first touch of a fresh page is
// what opening a long animation mostly costs: a 640 x 480 frame spans 75
// pages of 4 KiB. Big pictures therefore take their memory from regions
// that the kernel may back with 2 MiB pages, one fault instead of 512, and
// pixels freed there serve the next pictures. Small pictures stay on the
// ordinary heap.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vv {

// Pixel memory of at least bytes, aligned for any scalar type; throws
// std::bad_alloc when there is none.
void* AllocatePixelMemory(std::size_t bytes);
// Gives back what AllocatePixelMemory(bytes) returned.
void FreePixelMemory(void* memory, std::size_t bytes) noexcept;
// False under AddressSanitizer, where every picture is a heap block of its own.
bool PixelMemoryPooled();
// Bytes of pooled pixel memory handed out now (big pictures only: small ones
// count with the heap).
std::size_t PixelMemoryInUse();

// An allocator over pixel memory that leaves new elements uninitialised,
// for pixel rows that their writer fills completely right away.
template <typename T> struct TPixelAllocator {
    using value_type = T;
    TPixelAllocator() = default;
    template <typename U> TPixelAllocator(const TPixelAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const TPixelAllocator<U>&) const noexcept { return true; }
};

} // namespace vv
