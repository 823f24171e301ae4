#pragma once
// The editor's commands show the wait cursor for their whole run, also when
// they fail; other clean-up steps use TScopeExit.
#include "platform/core/ScopeExit.h"
#include "platform/qt/Cursors.h"

namespace vv {

class TWaitCursorScope {
public:
    TWaitCursorScope() { BeginWaitCursor(); }
    ~TWaitCursorScope() { EndWaitCursor(); }
    TWaitCursorScope(const TWaitCursorScope&) = delete;
    TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;
};

} // namespace vv
