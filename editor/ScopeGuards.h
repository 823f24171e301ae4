#pragma once
// Small clean-up guards of the editor's commands: each undoes its step on
// every way out, also when the command fails.
#include "platform/qt/Cursors.h"

#include <functional>

namespace vv {

class TWaitCursorScope {
public:
    TWaitCursorScope() { BeginWaitCursor(); }
    ~TWaitCursorScope() { EndWaitCursor(); }
    TWaitCursorScope(const TWaitCursorScope&) = delete;
    TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;
};

// Runs an action when the scope ends.
class TFinally {
public:
    explicit TFinally(std::function<void()> action) : FAction(std::move(action)) {}
    ~TFinally() { FAction(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    std::function<void()> FAction;
};

} // namespace vv
