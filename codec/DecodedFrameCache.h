#pragma once
// Decoded frame bitmaps kept within a memory budget. A frame whose bitmap is
// what its compressed data decode to joins the cache when decoded; past the
// budget the least recently used ones drop their bitmaps and decode again
// when next asked for. Frames hold the cache they are in, so a frame that
// outlives its image (kept for undo) still leaves it cleanly.
#include <cstdint>
#include <list>
#include <memory>

namespace vv {

class TGIFFrame;

class TDecodedFrameCache : public std::enable_shared_from_this<TDecodedFrameCache> {
public:
    explicit TDecodedFrameCache(std::int64_t budget) : FBudget(budget) {}
    TDecodedFrameCache(const TDecodedFrameCache&) = delete;
    TDecodedFrameCache& operator=(const TDecodedFrameCache&) = delete;

    std::int64_t Budget() const { return FBudget; }
    // A new budget; bitmaps past it are dropped at once.
    void SetBudget(std::int64_t budget);
    // Bytes of the bitmaps the cache holds.
    std::int64_t Bytes() const { return FBytes; }
    int Frames() const { return static_cast<int>(FRecent.size()); }
    bool HasRoomFor(std::int64_t bytes) const { return FBytes + bytes <= FBudget; }

    // The frame's bitmap, just decoded from its data, becomes the most
    // recently used; older ones past the budget are dropped.
    void Admit(TGIFFrame& frame);
    // The frame's bitmap was used: it becomes the most recent.
    static void Touch(TGIFFrame& frame);
    // The frame leaves the cache it is in, if any; its bitmap stays.
    static void Leave(TGIFFrame& frame);

    // The most recently used bitmaps stay whatever the budget: a caller may
    // hold one while it asks for the next.
    static constexpr std::size_t AlwaysKept = 3;

    using TEntries = std::list<TGIFFrame*>;

private:
    void Trim();

    std::int64_t FBudget;
    std::int64_t FBytes = 0;
    TEntries FRecent; // most recent first
};

} // namespace vv
