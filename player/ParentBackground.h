#pragma once
// Painting what lies behind a control, so that transparent pictures show
// their surroundings.
#include "platform/core/Canvas.h"

class QWidget;

namespace vv {

// Paints into canvas (whose origin is the control's top-left corner) the
// parent's background and contents, then every sibling that comes before the
// control in the parent's child order, is visible and overlaps it. Siblings
// after the control are never painted into it. While they paint, the parent
// and each sibling are marked as painted for a background copy
// (IsInBackgroundCopy). GUI thread only; nothing without a control or parent.
void CopyParentBackground(QWidget* control, TCanvas& canvas);

// True while the widget is painted as part of another control's background.
bool IsInBackgroundCopy(const QWidget* widget);

} // namespace vv
