#include "Canvas.h"

#include "Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vv {

namespace {

// A colour as the first three bytes of a true-colour pixel hold it: blue in
// the low byte, red in the third.
constexpr std::uint32_t PixelValue(TColor c) {
    return std::uint32_t(GetBValue(c)) | std::uint32_t(GetGValue(c)) << 8 | std::uint32_t(GetRValue(c)) << 16;
}

// Marks a source pixel that a keyed copy leaves out.
constexpr std::uint32_t KeyedOut = 0xFF000000u;

bool IsTrueColor(const TBitmap& bitmap) { return bitmap.BitsPerPixel() == 24 || bitmap.BitsPerPixel() == 32; }

// Writes pixel values into a true-colour row; the fourth byte of a 32-bit
// pixel is kept, as SetPixel keeps it.
template <int PixelBytes, class ValueAt> void WriteRow(std::uint8_t* row, int left, int right, ValueAt valueAt) {
    for (int x = left; x < right; ++x) {
        const std::uint32_t value = valueAt(x);
        if (value & KeyedOut) continue;
        std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * PixelBytes;
        p[0] = std::uint8_t(value);
        p[1] = std::uint8_t(value >> 8);
        p[2] = std::uint8_t(value >> 16);
    }
}

template <class ValueAt> void WriteRow(TBitmap& target, int y, int left, int right, ValueAt valueAt) {
    if (target.BitsPerPixel() == 32)
        WriteRow<4>(target.ScanLine(y), left, right, valueAt);
    else
        WriteRow<3>(target.ScanLine(y), left, right, valueAt);
}

// What a keyed copy leaves out: pixels of a colour, or of a palette index.
struct TDrawKey {
    bool Keyed = false;
    TColor Color = clNone;
    int Index = -1; // for sources of 1, 4 or 8 bits; the colour is not looked at then
};

// The palette index of a pixel of a source of 1, 4 or 8 bits.
// The pixel values of a source's rows, keyed pixels marked KeyedOut.
class TRowExpander {
public:
    TRowExpander(const TBitmap& source, const TDrawKey& key)
        : FSource(source), FKeyed(key.Keyed && key.Index < 0), FKey(key.Color) {
        FRow.resize(static_cast<std::size_t>(source.Width()));
        if (source.BitsPerPixel() > 8) return;
        const TPaletteEntries& palette = *source.Palette();
        FTable.resize(std::size_t(1) << source.BitsPerPixel());
        for (std::size_t i = 0; i < FTable.size(); ++i)
            FTable[i] = ValueOf(i < palette.size() ? QuadToColor(palette[i]) : clBlack);
        if (key.Keyed && key.Index >= 0 && static_cast<std::size_t>(key.Index) < FTable.size())
            FTable[static_cast<std::size_t>(key.Index)] = KeyedOut;
    }

    const std::uint32_t* Row(int y) {
        if (y == FRowY) return FRow.data();
        FRowY = y;
        const std::uint8_t* in = FSource.ScanLine(y);
        const int width = FSource.Width();
        switch (FSource.BitsPerPixel()) {
        case 1:
            for (int x = 0; x < width; ++x) FRow[std::size_t(x)] = FTable[(in[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < width; ++x) FRow[std::size_t(x)] = FTable[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            for (int x = 0; x < width; ++x) FRow[std::size_t(x)] = FTable[in[x]];
            break;
        default: {
            const int step = FSource.BitsPerPixel() / 8;
            for (int x = 0; x < width; ++x, in += step) FRow[std::size_t(x)] = ValueOf(RGB(in[2], in[1], in[0]));
        }
        }
        return FRow.data();
    }

private:
    std::uint32_t ValueOf(TColor c) const { return FKeyed && c == FKey ? KeyedOut : PixelValue(c); }

    const TBitmap& FSource;
    bool FKeyed;
    TColor FKey;
    std::vector<std::uint32_t> FTable, FRow;
    int FRowY = -1;
};

} // namespace

void TCanvas::FillRect(const TRect& rect) {
    int left = std::max(rect.Left, 0), right = std::min(rect.Right, FTarget.Width());
    int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, FTarget.Height());
    if (IsTrueColor(FTarget)) {
        const std::uint32_t value = PixelValue(ColorToRGB(BrushColor));
        for (int y = top; y < bottom; ++y) WriteRow(FTarget, y, left, right, [value](int) { return value; });
        return;
    }
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) FTarget.SetPixel(x, y, BrushColor);
}

void TCanvas::Draw(int x, int y, const TGraphic& picture) {
    picture.Draw(*this, Bounds(x, y, picture.Width(), picture.Height()));
}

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

namespace {
std::atomic<bool> lockedBitmapDraw{false};
}

void SetLockedBitmapDraw() { lockedBitmapDraw = true; }
bool LockedBitmapDraw() { return lockedBitmapDraw; }

namespace {

void StretchKeyed(TBitmap& target, const TRect& rect, const TBitmap& source, const TRect& part, TDrawKey key) {
    if (source.Empty() || rect.IsEmpty() || part.IsEmpty() || target.Empty()) return;
    // A true-colour source has no indices to key on.
    if (source.BitsPerPixel() > 8 && key.Index >= 0) key = TDrawKey{};
    key.Color = ColorToRGB(key.Color);
    const int left = std::max(rect.Left, 0), right = std::min(rect.Right, target.Width());
    const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, target.Height());
    if (left >= right || top >= bottom) return;
    // Source column of each target column; -1 where the part reaches
    // beyond the source, which leaves the target alone.
    std::vector<int> sourceX(static_cast<std::size_t>(right - left));
    for (int x = left; x < right; ++x) {
        const int sx =
            part.Left + static_cast<int>(static_cast<long long>(x - rect.Left) * part.Width() / rect.Width());
        sourceX[static_cast<std::size_t>(x - left)] = sx >= 0 && sx < source.Width() ? sx : -1;
    }
    auto sourceY = [&](int y) {
        return part.Top + static_cast<int>(static_cast<long long>(y - rect.Top) * part.Height() / rect.Height());
    };
    // True-colour targets take whole rows of pixel values; indexed ones
    // the nearest palette entry pixel by pixel.
    std::optional<TRowExpander> rows;
    if (IsTrueColor(target)) rows.emplace(source, key);
    for (int y = top; y < bottom; ++y) {
        const int sy = sourceY(y);
        if (sy < 0 || sy >= source.Height()) continue;
        if (rows) {
            const std::uint32_t* values = rows->Row(sy);
            WriteRow(target, y, left, right, [&](int x) {
                const int sx = sourceX[static_cast<std::size_t>(x - left)];
                return sx < 0 ? KeyedOut : values[sx];
            });
            continue;
        }
        for (int x = left; x < right; ++x) {
            const int sx = sourceX[static_cast<std::size_t>(x - left)];
            if (sx < 0) continue;
            if (key.Keyed && key.Index >= 0 && source.PixelIndex(sx, sy) == key.Index) continue;
            const TColor c = source.Pixel(sx, sy);
            if (key.Keyed && key.Index < 0 && c == key.Color) continue;
            target.SetPixel(x, y, c);
        }
    }
}

} // namespace

void StretchBitmap(TBitmap& target, const TRect& rect, const TBitmap& source, bool keyed, TColor key) {
    StretchBitmapPart(target, rect, source, Rect(0, 0, source.Width(), source.Height()), keyed, key);
}

void StretchBitmapPart(TBitmap& target, const TRect& rect, const TBitmap& source, const TRect& part, bool keyed,
                       TColor key) {
    StretchKeyed(target, rect, source, part, TDrawKey{keyed, key, -1});
}

void StretchBitmapKeyIndex(TBitmap& target, const TRect& rect, const TBitmap& source, int keyIndex) {
    StretchKeyed(target, rect, source, Rect(0, 0, source.Width(), source.Height()),
                 TDrawKey{keyIndex >= 0, clNone, keyIndex});
}

} // namespace vv
