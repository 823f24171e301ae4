#pragma once
// Finds the captions of a window that do not show whole.
#include <QStringList>

class QWidget;

namespace vv {

// The visible labels, check boxes and tabs under root whose text needs more
// room than its widget has, reaches beyond one of the widget's parents, or
// lies under a widget stacked above it; one line for each, naming the fault.
// Tab bars that show scroll arrows are named too.
QStringList CutCaptions(const QWidget* root);

} // namespace vv
