/*
 * Places the thumbnail strip: how many boxes a window grown past its designed size holds, where
 * each slot's box and caption go, and where a frame's picture lands inside a box, shrunk
 * proportionally only when its reference exceeds the area.
 */
#include "editor/ThumbnailLayout.h"

#include <algorithm>

namespace vv {

namespace {

// The designed column: the boxes' tops and their captions' (not evenly spaced).
constexpr int DesignedRows = 4;
constexpr int BoxTops[DesignedRows] = {48, 135, 222, 309};
constexpr int CaptionTops[DesignedRows] = {119, 206, 292, 379};
constexpr int BoxLeft = 12;

} // namespace

// Negative extra counts as none; e.g. extra width 300 and height 100 give 1 + 300/129 = 3 columns
// and 4 + 100/87 = 5 rows.
TStripGrid StripGridFor(int extraWidth, int extraHeight) {
    return {1 + std::max(0, extraWidth) / ThumbnailColumnPitch,
            DesignedRows + std::max(0, extraHeight) / ThumbnailRowPitch};
}

// Rows past the designed four continue from the last designed top by the row pitch; e.g. slot 9
// with 2 columns is row 4, column 1: left 12 + 129 = 141, top 309 + 87 = 396, caption 379 + 87 =
// 466.
TSlotPlace ThumbnailSlotPlace(int slot, int columns) {
    const int row = slot / columns;
    const int column = slot % columns;
    const int designedRow = std::min(row, DesignedRows - 1);
    const int below = (row - designedRow) * ThumbnailRowPitch;
    return {BoxLeft + column * ThumbnailColumnPitch, BoxTops[designedRow] + below, CaptionTops[designedRow] + below};
}

TRect ThumbnailTarget(const TThumbnailGeometry& g, const TRect& area) {
    const int areaWidth = area.Width();
    const int areaHeight = area.Height();
    TRect target;
    if (g.ReferenceWidth <= areaWidth && g.ReferenceHeight <= areaHeight) {
        target = Bounds(g.FrameLeft, g.FrameTop, g.FrameWidth, g.FrameHeight);
    } else {
        // The reference height at the area's width decides which side limits.
        const int heightAtFullWidth = MulDiv(g.ReferenceHeight, areaWidth, g.ReferenceWidth);
        // E.g. reference 200x100 in a 150x100 area: 100 scaled to width 150 is 75, which fits, so
        // the width limits and every measure is scaled by 150/200.
        const bool heightLimits = area.Top + heightAtFullWidth > area.Bottom;
        const int num = heightLimits ? areaHeight : areaWidth;
        const int den = heightLimits ? g.ReferenceHeight : g.ReferenceWidth;
        target = Bounds(MulDiv(g.FrameLeft, num, den), MulDiv(g.FrameTop, num, den), MulDiv(g.FrameWidth, num, den),
                        MulDiv(g.FrameHeight, num, den));
    }
    // Up to here the target is relative to the area's corner; this shift makes it drawable in the
    // box's coordinates.
    target.Left += area.Left;
    target.Right += area.Left;
    target.Top += area.Top;
    target.Bottom += area.Top;
    return target;
}

} // namespace vv
