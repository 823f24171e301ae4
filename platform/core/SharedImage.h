#pragma once
// A record shared by several owners through an intrusive reference count.
// When the last reference goes, FreeHandle runs and the record is deleted.
#include <cassert>

namespace vv {

class TSharedImage {
public:
    TSharedImage() = default;
    TSharedImage(const TSharedImage&) = delete;
    TSharedImage& operator=(const TSharedImage&) = delete;
    virtual ~TSharedImage() = default;

    int RefCount() const { return FRefCount; }
    void Reference() { ++FRefCount; }
    // Drops one reference; frees the record at zero. Releasing none does nothing.
    static void Release(TSharedImage* record) {
        if (!record) return;
        assert(record->FRefCount > 0);
        if (--record->FRefCount == 0) {
            record->FreeHandle();
            delete record;
        }
    }

protected:
    virtual void FreeHandle() = 0;

private:
    int FRefCount = 0;
};

// Replaces the record a holder points to by another one: references the new
// record first so that assigning a record to itself is safe.
template <typename T> void ReplaceShared(T*& holder, T* record) {
    if (record) record->Reference();
    TSharedImage::Release(holder);
    holder = record;
}

} // namespace vv
