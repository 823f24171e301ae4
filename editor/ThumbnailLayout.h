#pragma once
// Where a frame's thumbnail goes inside its box: pictures larger than the
// area are shrunk to fit it with their proportions kept, smaller ones stay
// as they are; everything is aligned to the area's top-left corner.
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

} // namespace vv
