#pragma once
// New orders of the frames for the commands that rearrange a selection:
// entry i of an order names the old index of the frame that goes to place i.
#include <utility>
#include <vector>

namespace vv {

using TFrameOrder = std::vector<int>;

// The selected frames (ascending indices) gathered in their order to stand
// before the frame at index before (count: at the end).
TFrameOrder BlockMovedOrder(int count, const std::vector<int>& selected, int before);
// Every run of selected frames one place towards the start (up) or the end,
// past the frame beside it; a run already at that end stays.
TFrameOrder SteppedOrder(int count, const std::vector<int>& selected, bool up);
// The selected frames in reverse order in the places they hold.
TFrameOrder ReversedOrder(int count, const std::vector<int>& selected);
// False for the order the frames already have.
bool Reorders(const TFrameOrder& order);
// The moves (from, to), each taking one frame out and putting it in as the
// image's MoveFrame does, that turn the present order into order.
std::vector<std::pair<int, int>> MovesTo(const TFrameOrder& order);

} // namespace vv
