#pragma once
// The numbered string table of the program's user-visible texts. Strings
// that take arguments use Qt's %1, %2, ... markers (QString::arg).
#include <QString>

namespace vv {

enum : int {
    SCustomizeSpeedbarHint = 61157, // "To add command buttons, ..."
    SCustomizeCategories = 61158,   // "&Categories:"
    SCustomizeAvailable = 61159,    // "&Available buttons:"
    SCustomizeSpeedbar = 61160,     // "Customize Speedbar"
    SDetails = 61254,               // "Details"
    SErrorCodeFormat = 65320,       // message, code in hex (8 digits), code in decimal
    SExceptionInModule = 65321,     // module name, message
    SAboutCaption = 65327,          // "About"
    SErrorCaption = 65362,          // "Error"
    SOKButton = 65403,              // "OK"
    SHelpButton = 65407,            // "&Help"
};

// The string with the given number; empty for an unknown number.
QString LoadStr(int id);

} // namespace vv
