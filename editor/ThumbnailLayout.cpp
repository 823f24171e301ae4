#include "editor/ThumbnailLayout.h"

namespace vv {

TRect ThumbnailTarget(const TThumbnailGeometry& g, const TRect& area) {
    const int areaWidth = area.Width();
    const int areaHeight = area.Height();
    TRect target;
    if (g.ReferenceWidth <= areaWidth && g.ReferenceHeight <= areaHeight) {
        target = Bounds(g.FrameLeft, g.FrameTop, g.FrameWidth, g.FrameHeight);
    } else {
        // The reference height at the area's width decides which side limits.
        const int heightAtFullWidth = MulDiv(g.ReferenceHeight, areaWidth, g.ReferenceWidth);
        const bool heightLimits = area.Top + heightAtFullWidth > area.Bottom;
        const int num = heightLimits ? areaHeight : areaWidth;
        const int den = heightLimits ? g.ReferenceHeight : g.ReferenceWidth;
        target = Bounds(MulDiv(g.FrameLeft, num, den), MulDiv(g.FrameTop, num, den), MulDiv(g.FrameWidth, num, den),
                        MulDiv(g.FrameHeight, num, den));
    }
    target.Left += area.Left;
    target.Right += area.Left;
    target.Top += area.Top;
    target.Bottom += area.Top;
    return target;
}

} // namespace vv
