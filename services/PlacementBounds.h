#pragma once
// Where a window may be put back: a stored placement comes from a file that
// may be damaged or edited by hand, so it is checked against the window's own
// size and the screens of this session before it is applied.
#include <QRect>
#include <QtGlobal>

class QWidget;

namespace vv {

// A stored rectangle (numbers as read, so that no arithmetic on them can
// overflow). The result keeps the stored size when it lies within half and
// twice the form's current (design) size, or up to the desktop for a form
// the user may size; otherwise the current size. It keeps the stored place
// when the window's top edge lies on a screen with enough of it to take hold
// of; otherwise the window is centred on its screen.
QRect SanePlacement(const QWidget* form, qint64 left, qint64 top, qint64 width, qint64 height);

// The form's size centred in the available area of its screen.
QRect CentredOnScreen(const QWidget* form, const QSize& size);

} // namespace vv
