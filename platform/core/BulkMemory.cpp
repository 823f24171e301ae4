#include "platform/core/BulkMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

// Under AddressSanitizer every block stays a heap block of its own, so that
// it sees its bounds.
#if defined(__SANITIZE_ADDRESS__)
#define VV_PIXELS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VV_PIXELS_ON_HEAP 1
#endif
#endif

namespace vv {

namespace {

constexpr std::size_t HugePageBytes = std::size_t(2) << 20;
// Smaller blocks serve well from the heap: few pages, often reused.
constexpr std::size_t SmallestPooledBytes = std::size_t(32) << 10;
// Pooled blocks take whole pages.
constexpr std::size_t GranuleBytes = std::size_t(4) << 10;
constexpr std::size_t RegionBytes = std::size_t(64) << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A mapped region and the parts of it not handed out (offset -> length),
// neighbours merged.
struct TRegion {
    std::uint8_t* Base = nullptr;
    std::size_t Size = 0;
    std::size_t Used = 0;
    std::map<std::size_t, std::size_t> Free;
};

class TBulkRegions {
public:
    void* Allocate(std::size_t bytes) {
        const std::lock_guard lock(FMutex);
        for (TRegion& region : FRegions)
            if (void* memory = Carve(region, bytes)) return memory;
        FRegions.push_back(MapRegion(std::max(RegionBytes, RoundUp(bytes, HugePageBytes))));
        return Carve(FRegions.back(), bytes);
    }

    void Free(void* memory, std::size_t bytes) noexcept {
        const std::lock_guard lock(FMutex);
        auto* start = static_cast<std::uint8_t*>(memory);
        const auto region = std::find_if(FRegions.begin(), FRegions.end(),
                                         [&](const TRegion& r) { return start >= r.Base && start < r.Base + r.Size; });
        region->Used -= bytes;
        if (region->Used == 0) {
            // One empty region of the usual size stays mapped for the next
            // blocks: the first touch of a page costs more than what is
            // usually done with it (the next file read, the next frames
            // decoded). Any other empty region goes back to the system.
            const bool keep = region->Size == RegionBytes &&
                              std::none_of(FRegions.begin(), FRegions.end(),
                                           [&](const TRegion& other) { return &other != &*region && other.Used == 0; });
            if (keep) {
                region->Free.clear();
                region->Free.emplace(0, region->Size);
            } else {
                munmap(region->Base, region->Size);
                FRegions.erase(region);
            }
            return;
        }
        std::size_t offset = static_cast<std::size_t>(start - region->Base);
        std::size_t length = bytes;
        auto next = region->Free.lower_bound(offset);
        if (next != region->Free.end() && offset + length == next->first) {
            length += next->second;
            next = region->Free.erase(next);
        }
        if (next != region->Free.begin()) {
            const auto previous = std::prev(next);
            if (previous->first + previous->second == offset) {
                previous->second += length;
                return;
            }
        }
        region->Free.emplace(offset, length);
    }

    std::size_t InUse() {
        const std::lock_guard lock(FMutex);
        std::size_t used = 0;
        for (const TRegion& region : FRegions) used += region.Used;
        return used;
    }

private:
    std::mutex FMutex;
    std::vector<TRegion> FRegions;

    // The lowest free part of the region that holds bytes, or null.
    static void* Carve(TRegion& region, std::size_t bytes) {
        for (auto part = region.Free.begin(); part != region.Free.end(); ++part) {
            if (part->second < bytes) continue;
            const auto [offset, length] = *part;
            region.Free.erase(part);
            if (length > bytes) region.Free.emplace(offset + bytes, length - bytes);
            region.Used += bytes;
            return region.Base + offset;
        }
        return nullptr;
    }

    // A region aligned to 2 MiB, so that the kernel can back all of it with
    // huge pages.
    static TRegion MapRegion(std::size_t size) {
        const std::size_t mapped = size + HugePageBytes;
        void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        auto* start = static_cast<std::uint8_t*>(memory);
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        auto* base = start + (RoundUp(address, HugePageBytes) - address);
        if (base > start) munmap(start, static_cast<std::size_t>(base - start));
        if (base + size < start + mapped) munmap(base + size, static_cast<std::size_t>(start + mapped - (base + size)));
        madvise(base, size, MADV_HUGEPAGE);
        TRegion region;
        region.Base = base;
        region.Size = size;
        region.Free.emplace(0, size);
        return region;
    }
};

// Never destroyed: blocks held by other statics may be freed after it.
TBulkRegions& Regions() {
    static auto* regions = new TBulkRegions;
    return *regions;
}

bool Pooled(std::size_t bytes) { return BulkMemoryPooled() && bytes >= SmallestPooledBytes; }

} // namespace

bool BulkMemoryPooled() {
#ifdef VV_PIXELS_ON_HEAP
    return false;
#else
    return true;
#endif
}

void* AllocateBulkMemory(std::size_t bytes) {
    return Pooled(bytes) ? Regions().Allocate(RoundUp(bytes, GranuleBytes)) : ::operator new(bytes);
}

void FreeBulkMemory(void* memory, std::size_t bytes) noexcept {
    if (!memory) return;
    if (Pooled(bytes))
        Regions().Free(memory, RoundUp(bytes, GranuleBytes));
    else
        ::operator delete(memory);
}

std::size_t BulkMemoryInUse() { return Regions().InUse(); }

} // namespace vv
