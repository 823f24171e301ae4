#include "Canvas.h"

#include "Bitmap.h"

#include <algorithm>
#include <vector>

namespace vv {

void TCanvas::FillRect(const TRect& rect) {
    int left = std::max(rect.Left, 0), right = std::min(rect.Right, FTarget.Width());
    int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, FTarget.Height());
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) FTarget.SetPixel(x, y, BrushColor);
}

void TCanvas::Draw(int x, int y, const TGraphic& picture) {
    picture.Draw(*this, Bounds(x, y, picture.Width(), picture.Height()));
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& picture) { picture.Draw(*this, rect); }

TColor TCanvas::Pixel(int x, int y) const { return FTarget.Pixel(x, y); }

void TCanvas::SetPixel(int x, int y, TColor color) { FTarget.SetPixel(x, y, color); }

void TCanvas::Lock() {
    FLock.lock();
    ++FLockCount;
}

void TCanvas::Unlock() {
    --FLockCount;
    FLock.unlock();
}

bool TCanvas::TryLock() {
    if (!FLock.try_lock()) return false;
    ++FLockCount;
    return true;
}

namespace {
std::atomic<bool> lockedBitmapDraw{false};
}

void SetLockedBitmapDraw() { lockedBitmapDraw = true; }
bool LockedBitmapDraw() { return lockedBitmapDraw; }

void StretchBitmap(TBitmap& target, const TRect& rect, const TBitmap& source, bool keyed, TColor key) {
    if (source.Empty() || rect.IsEmpty() || target.Empty()) return;
    key = ColorToRGB(key);
    const int w = rect.Width(), h = rect.Height();
    const int left = std::max(rect.Left, 0), right = std::min(rect.Right, target.Width());
    const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, target.Height());
    if (left >= right || top >= bottom) return;
    std::vector<int> sourceX(static_cast<std::size_t>(right - left));
    for (int x = left; x < right; ++x)
        sourceX[static_cast<std::size_t>(x - left)] =
            static_cast<int>((static_cast<long long>(x - rect.Left) * source.Width()) / w);
    for (int y = top; y < bottom; ++y) {
        int sy = static_cast<int>((static_cast<long long>(y - rect.Top) * source.Height()) / h);
        for (int x = left; x < right; ++x) {
            TColor c = source.Pixel(sourceX[static_cast<std::size_t>(x - left)], sy);
            if (keyed && c == key) continue;
            target.SetPixel(x, y, c);
        }
    }
}

} // namespace vv
