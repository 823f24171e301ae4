#pragma once
// Where a frame's thumbnail goes inside its box: pictures larger than the
// area are shrunk to fit it with their proportions kept, smaller ones stay
// as they are; everything is aligned to the area's top-left corner. And how
// many boxes the strip shows, and where, in a window made larger than designed.
#include "platform/core/Types.h"

namespace vv {

struct TThumbnailGeometry {
    int ReferenceWidth = 0; // the logical screen, or the frame alone
    int ReferenceHeight = 0;
    int FrameLeft = 0; // the frame's place within the reference
    int FrameTop = 0;
    int FrameWidth = 0;
    int FrameHeight = 0;
};

// The target rectangle of the frame inside area (area's own coordinates are
// added, so the result is ready to draw).
TRect ThumbnailTarget(const TThumbnailGeometry& geometry, const TRect& area);

// Distances between the boxes of neighbouring columns and rows.
inline constexpr int ThumbnailColumnPitch = 129;
inline constexpr int ThumbnailRowPitch = 87;

// The strip's boxes, filled row by row: the designed column of four, one
// more column for every whole column pitch and one more row for every whole
// row pitch the window is larger than designed.
struct TStripGrid {
    int Columns = 1;
    int Rows = 4;
    int Count() const { return Columns * Rows; }
};
TStripGrid StripGridFor(int extraWidth, int extraHeight);

// A box's place in the window and the top of the caption under it.
struct TSlotPlace {
    int Left = 0;
    int Top = 0;
    int CaptionTop = 0;
};
TSlotPlace ThumbnailSlotPlace(int slot, int columns);

} // namespace vv
