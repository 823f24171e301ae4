#pragma once
// The screen cursor (one cursor for the whole application while it is not
// crDefault) and the nesting hourglass.
#include <QCursor>

namespace vv {

enum TCursor : int {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22
};

QCursor ToQCursor(TCursor cursor);

TCursor ScreenCursor();
// crDefault lets every widget show its own cursor again.
void SetScreenCursor(TCursor cursor);

// The first call remembers the screen cursor and shows the hourglass; calls
// nest, and the last EndWaitCursor restores the remembered cursor. An
// EndWaitCursor without a matching begin does nothing.
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorLevel();

} // namespace vv
