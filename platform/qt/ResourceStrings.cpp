/*
 * Looks up built-in English texts by number in a static table built on first use; an unknown
 * number gives an empty QString.
 */
#include "ResourceStrings.h"

#include <unordered_map>

namespace vv {

QString LoadStr(int id) {
    static const std::unordered_map<int, const char*> table = {
        {SCustomizeSpeedbarHint, "To add command buttons, drag and drop buttons onto the SpeedBar. "
                                 "To remove command buttons, drag them off of the SpeedBar."},
        {SCustomizeCategories, "&Categories:"},
        {SCustomizeAvailable, "&Available buttons:"},
        {SCustomizeSpeedbar, "Customize Speedbar"},
        {SDetails, "Details"},
        {SErrorCodeFormat, "%1.\r\nError Code: %2 (%3)."},
        {SExceptionInModule, "Exception in module %1.\r\n%2"},
        {SAboutCaption, "About"},
        {SErrorCaption, "Error"},
        {SOKButton, "OK"},
        {SHelpButton, "&Help"},
    };
    auto it = table.find(id);
    // Texts are stored as UTF-8 literals and converted anew on each call.
    return it == table.end() ? QString() : QString::fromUtf8(it->second);
}

} // namespace vv
