#pragma once
// Widgets sized from their captions. The windows' measures were taken with a
// narrower font than the one the program may run with: a caption that needs
// more room gets it, and what stands to the right of a column of captions
// moves over to make room. Nothing ever shrinks below its designed size.
#include <QString>

#include <initializer_list>

class QWidget;

namespace vv {

// Room left between a caption and the field beside it.
inline constexpr int CaptionGap = 3;

// A caption as it is drawn: accelerator marks gone, blanks at line ends left out.
QString DrawnText(const QString& caption);

// A label or check box at least as wide (a label also as high) as its caption needs.
void GrowToCaption(QWidget* widget);

// The right edge, in the parent's coordinates, of the caption a label draws
// (trailing blanks not counted).
int CaptionRight(const QWidget* label);

// Moves the fields right, all by the same distance, as far as needed to keep
// them clear of the captions' text: designLeft is where the fields' column
// starts by design.
void ClearColumn(std::initializer_list<const QWidget*> captions, int designLeft,
                 std::initializer_list<QWidget*> fields);

} // namespace vv
