#pragma once
// The editor's messages and status texts, each written once.

namespace vv {

inline constexpr const char* SReady = "Ready";
inline constexpr const char* SPressEscToCancel = "Press <Esc> to cancel";
inline constexpr const char* SSaveChanges = "Save changes to current animation?";
inline constexpr const char* SCoalesceFirst =
    "This animation stores only what changes from frame to frame, so this command also changes what later "
    "frames show.\n\nCoalesce the animation first, making every frame a whole picture?";

} // namespace vv
