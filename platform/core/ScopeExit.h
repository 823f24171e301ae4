#pragma once
// Runs an action when the scope ends, on every way out (also when a step
// throws): restores a flag, a handler or a setting that a step changed only
// for its own duration.
#include <utility>

namespace vv {

template <class Action> class TScopeExit {
public:
    explicit TScopeExit(Action action) : FAction(std::move(action)) {}
    ~TScopeExit() { FAction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    Action FAction;
};

} // namespace vv
