/*
 * Builds new frame orders for the commands that rearrange a selection, and turns an order into
 * single-frame moves. Each order function starts from Identity, the order that changes nothing;
 * the selection-based ones also use Marks, one flag per frame. MovesTo replays the target order on
 * a working copy, so each move (from, to) it returns is valid once the moves before it are done.
 */
#include "editor/FrameOrder.h"

#include <algorithm>
#include <numeric>

namespace vv {

namespace {

std::vector<bool> Marks(int count, const std::vector<int>& selected) {
    std::vector<bool> marks(static_cast<std::size_t>(count), false);
    // at() throws std::out_of_range for a selected index outside 0..count-1.
    for (const int index : selected) marks.at(static_cast<std::size_t>(index)) = true;
    return marks;
}

TFrameOrder Identity(int count) {
    TFrameOrder order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

} // namespace

TFrameOrder BlockMovedOrder(int count, const std::vector<int>& selected, int before) {
    const std::vector<bool> marks = Marks(count, selected);
    TFrameOrder order;
    order.reserve(static_cast<std::size_t>(count));
    // Unselected frames before 'before', then the selection, then the unselected frames from
    // 'before' on; e.g. 5 frames, selected {1,3}, before 4 gives 0,2,1,3,4.
    for (int i = 0; i < before && i < count; ++i)
        if (!marks[static_cast<std::size_t>(i)]) order.push_back(i);
    order.insert(order.end(), selected.begin(), selected.end());
    for (int i = std::max(before, 0); i < count; ++i)
        if (!marks[static_cast<std::size_t>(i)]) order.push_back(i);
    return order;
}

TFrameOrder SteppedOrder(int count, const std::vector<int>& selected, bool up) {
    std::vector<bool> marks = Marks(count, selected);
    TFrameOrder order = Identity(count);
    // Walking towards the side the frames go, each selected frame swaps with
    // an unselected neighbour on that side.
    for (int step = 1; step < count; ++step) {
        const auto i = static_cast<std::size_t>(up ? step : count - 1 - step);
        const std::size_t neighbour = up ? i - 1 : i + 1;
        // E.g. 5 frames, {1,2}, up: frame 1 swaps with 0, then frame 2 with the now unselected
        // place 1, giving 1,2,0,3,4; with {0} selected nothing swaps.
        if (marks[i] && !marks[neighbour]) {
            std::swap(order[i], order[neighbour]);
            marks[i] = false;
            marks[neighbour] = true;
        }
    }
    return order;
}

TFrameOrder ReversedOrder(int count, const std::vector<int>& selected) {
    TFrameOrder order = Identity(count);
    // E.g. 5 frames, {1,2,4}: place 1 gets 4, place 2 keeps 2, place 4 gets 1, giving 0,4,2,3,1.
    for (std::size_t k = 0; k < selected.size(); ++k)
        order.at(static_cast<std::size_t>(selected[k])) = selected[selected.size() - 1 - k];
    return order;
}

// A permutation is sorted only when it is the identity.
bool Reorders(const TFrameOrder& order) { return !std::is_sorted(order.begin(), order.end()); }

std::vector<std::pair<int, int>> MovesTo(const TFrameOrder& order) {
    TFrameOrder present = Identity(static_cast<int>(order.size()));
    std::vector<std::pair<int, int>> moves;
    for (std::size_t place = 0; place < order.size(); ++place) {
        // The search starts at place, because the places before it already hold their frames.
        const auto found = std::find(present.begin() + static_cast<std::ptrdiff_t>(place), present.end(), order[place]);
        if (found == present.end()) continue; // not a permutation: nothing to bring here
        const auto from = static_cast<std::size_t>(found - present.begin());
        if (from == place) continue;
        // The rotation puts the found frame at place and shifts the ones between up by one; e.g.
        // order 1,2,0,3,4 yields the moves (1,0) then (2,1).
        std::rotate(present.begin() + static_cast<std::ptrdiff_t>(place), found, found + 1);
        moves.emplace_back(static_cast<int>(from), static_cast<int>(place));
    }
    return moves;
}

} // namespace vv
