// Coalescing: every frame becomes a whole picture of the logical screen as a
// browser shows it (frames drawn by their transparent index, disposal 2
// clearing to transparent, disposal 3 restoring the screen before the
// frame), so that frames can be deleted, moved and pasted one by one.
#include "codec/GifImage.h"
#include "codec/ScreenComposition.h"
#include "colour/ColourReduction.h"
#include "platform/core/BmpImage.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <unordered_map>

namespace vv {

namespace {

bool IsFullScreen(TGIFImage& image, TGIFFrame& frame) {
    return frame.Origin() == TPoint{} && frame.Width() >= image.ScreenWidth() && frame.Height() >= image.ScreenHeight();
}

// An 8-bit picture of a composed screen with the entry that stands for its
// transparent pixels (-1 when it has none) and whether the colours are those
// of the global table.
struct TWholeFrame {
    std::unique_ptr<TMemoryStream> Bmp;
    int KeyIndex = -1;
    bool UsesGlobal = false;
};

TRGBQuad QuadOf(TColor c) { return TRGBQuad{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// The indices of a screen over a table: the global one when it holds every
// colour (the first entry of each), else one of the screen's own colours,
// reduced when they are more than an 8-bit table holds.
TWholeFrame IndexScreen(const TScreen& screen, int width, int height, const TGIFColorMap& global, int preferredKey) {
    std::unordered_map<std::uint32_t, int> indexOf;
    std::array<bool, 256> used{};
    bool hasTransparent = false, inGlobal = global.Count > 0;
    for (int i = global.Count - 1; i >= 0; --i) indexOf[TripleToColor(global.Entries[static_cast<std::size_t>(i)])] = i;
    for (const std::uint32_t c : screen) {
        if (c == Unshown) {
            hasTransparent = true;
            continue;
        }
        const auto found = indexOf.find(c);
        if (found == indexOf.end())
            inGlobal = false;
        else
            used[static_cast<std::size_t>(found->second)] = true;
    }
    TColorTable table{};
    TWholeFrame whole;
    if (inGlobal) {
        for (int i = 0; i < global.Count; ++i)
            table[static_cast<std::size_t>(i)] = QuadOf(TripleToColor(global.Entries[static_cast<std::size_t>(i)]));
        if (hasTransparent) {
            whole.KeyIndex =
                preferredKey >= 0 && preferredKey < global.Count && !used[static_cast<std::size_t>(preferredKey)]
                    ? preferredKey
                    : -1;
            for (int i = global.Count - 1; i >= 0 && whole.KeyIndex < 0; --i)
                if (!used[static_cast<std::size_t>(i)]) whole.KeyIndex = i;
            inGlobal = whole.KeyIndex >= 0;
        }
    }
    const std::size_t stride = static_cast<std::size_t>(DibStride(width, 8));
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0);
    auto rowOf = [&](int y) { return rows.data() + static_cast<std::size_t>(height - 1 - y) * stride; };
    if (!inGlobal) {
        // The screen's own colours in order of appearance, then the transparent entry.
        indexOf.clear();
        int count = 0;
        for (const std::uint32_t c : screen)
            if (c != Unshown && indexOf.emplace(c, count).second && ++count > 256) break;
        if (count + (hasTransparent ? 1 : 0) > 256) {
            // More colours than a table holds: reduced, transparent pixels keeping their own entry.
            TBitmap picture;
            picture.Allocate(width, height, 24);
            const TColor key = RGB(255, 0, 255);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t c = screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                   static_cast<std::size_t>(x)];
                    picture.SetPixel(x, y, c == Unshown ? key : (c == key ? RGB(255, 1, 255) : c));
                }
            whole.Bmp =
                hasTransparent
                    ? ReduceKeyedBitmapTo8Bits(picture, TColorDepthMethod::cdFrequencyOfUse, key, whole.KeyIndex)
                    : ReduceBitmapToStream(picture, TPixelFormat::pf8bit, TColorDepthMethod::cdFrequencyOfUse);
            return whole;
        }
        for (const auto& [color, index] : indexOf) table[static_cast<std::size_t>(index)] = QuadOf(color);
        if (hasTransparent) whole.KeyIndex = count;
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rowOf(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c =
                screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            row[x] = static_cast<std::uint8_t>(c == Unshown ? whole.KeyIndex : indexOf.at(c));
        }
    }
    whole.UsesGlobal = inGlobal;
    whole.Bmp = NewBmpImageStream(TBmpImageHeader{width, height, 8, 0, 0, 0}, table.data(), table.size(), rows.data());
    return whole;
}

} // namespace

bool TGIFImage::NeedsCoalescing() {
    bool transparent = false, allCleared = true;
    for (int i = 0; i < Count(); ++i) {
        TGIFFrame& frame = *Frames(i);
        if (i > 0 && !IsFullScreen(*this, frame)) return true;
        transparent = transparent || (i > 0 && frame.TransparentColor() != clNone);
        allCleared = allCleared && frame.UndrawMethod() == umRestoreBackground;
    }
    return transparent && !allCleared;
}

void TGIFImage::Coalesce() {
    if (FFrames.empty()) return;
    // The screen as the file declares it: browsers clip frames to it.
    const int width = ScreenWidth(), height = ScreenHeight();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    TScreen screen(pixels, Unshown), saved;
    // Every whole frame is built and encoded aside: a failure or a cancel
    // leaves the image as it was.
    std::vector<TWholeFrame> wholes;
    std::vector<std::unique_ptr<TGIFFrame>> built;
    for (int i = 0; i < Count(); ++i) {
        TGIFFrame& frame = *Frames(i);
        if (i > 0) {
            TGIFFrame& previous = *Frames(i - 1);
            if (previous.UndrawMethod() == umRestoreBackground)
                ClearRect(previous, width, height, screen);
            else if (previous.UndrawMethod() == umRestorePrevious)
                screen = saved;
        }
        if (frame.UndrawMethod() == umRestorePrevious) saved = screen;
        DrawFrame(frame, width, height, screen);
        wholes.push_back(IndexScreen(screen, width, height, FGlobalData->FGlobalColors, frame.TransparentIndex()));
        // Encoded without an image: nothing is reported or changed before the end.
        built.push_back(std::make_unique<TGIFFrame>(nullptr));
        built.back()->EncodeDIBStream(*wholes.back().Bmp);
        built.back()->DecodedBitmap();
    }
    const TGIFColorMap global = FGlobalData->FGlobalColors;
    const bool anyTransparent =
        std::any_of(wholes.begin(), wholes.end(), [](const TWholeFrame& whole) { return whole.KeyIndex >= 0; });
    for (int i = 0; i < Count(); ++i) {
        TGIFFrame& frame = *Frames(i);
        const TWholeFrame& whole = wholes[static_cast<std::size_t>(i)];
        ReplaceShared(frame.FItemData, built[static_cast<std::size_t>(i)]->FItemData);
        if (whole.UsesGlobal) {
            frame.FItemData->FColors = global;
            frame.FItemData->FColorBits = static_cast<std::uint8_t>(ColorCountToBits(global.Count));
        }
        frame.FUsesLocalTable = !whole.UsesGlobal;
        frame.FDecoded = std::move(built[static_cast<std::size_t>(i)]->FDecoded);
        frame.FOrigin = TPoint{};
        frame.FRowsInterlaced = false;
        frame.FDamaged = false;
        frame.FKeyIndex = whole.KeyIndex;
        frame.FKeyColor =
            whole.KeyIndex < 0
                ? clNone
                : TripleToColor(frame.FItemData->FColors.Entries[static_cast<std::size_t>(whole.KeyIndex)]);
        // A whole frame with transparent pixels would show the frame before
        // through them: then every frame is cleared after it is shown, so
        // that frames can be deleted and moved in any order.
        frame.FUndrawMethod = anyTransparent ? umRestoreBackground : umLeave;
    }
    FScreenWidth = static_cast<std::uint16_t>(width);
    FScreenHeight = static_cast<std::uint16_t>(height);
    RequireStandard(gs89a);
    Changed();
}

} // namespace vv
