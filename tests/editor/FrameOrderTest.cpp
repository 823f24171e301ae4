// The new orders of the frames that the rearranging commands compute, and
// the moves that bring them about.
#include "EditorTestSupport.h"

#include "editor/FrameOrder.h"

#include <QTest>

#include <algorithm>

namespace vv {

using TIndices = std::vector<int>;

namespace {

// Plays moves as the image's MoveFrame does on the frames 0 .. count - 1.
TIndices Played(int count, const std::vector<std::pair<int, int>>& moves) {
    // Starts from the identity 0 to count - 1. Each move takes the element at from out and inserts
    // it at to, where to counts positions after the removal. With count 4, the move (0, 2) gives
    // {1, 2, 0, 3}.
    TIndices frames(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frames[static_cast<std::size_t>(i)] = i;
    for (const auto& [from, to] : moves) {
        const int frame = frames[static_cast<std::size_t>(from)];
        frames.erase(frames.begin() + from);
        frames.insert(frames.begin() + to, frame);
    }
    return frames;
}

} // namespace

class FrameOrderTest : public QObject {
    Q_OBJECT

private slots:
    void ordersOfTheCommands_data() {
        // Each row pairs a computed new order with the order expected. An entry names the old
        // index of the frame that ends up at that position.
        QTest::addColumn<TFrameOrder>("order");
        QTest::addColumn<TIndices>("expected");
        const auto row = [](const char* name, const TFrameOrder& order, const TIndices& expected) {
            QTest::newRow(name) << order << expected;
        };
        row("block to the start", BlockMovedOrder(6, {2, 3}, 0), {2, 3, 0, 1, 4, 5});
        // The third argument of BlockMovedOrder is an insertion point in the old order. Point 6
        // means after the last frame, and moving {2, 3} to point 3 leaves everything in place.
        row("block to the end", BlockMovedOrder(6, {1, 2}, 6), {0, 3, 4, 5, 1, 2});
        row("block into its own place", BlockMovedOrder(6, {2, 3}, 3), {0, 1, 2, 3, 4, 5});
        row("gapped selection gathered", BlockMovedOrder(6, {0, 2, 5}, 4), {1, 3, 0, 2, 5, 4});
        row("one frame down past two", BlockMovedOrder(4, {0}, 3), {1, 2, 0, 3});
        row("run up one step", SteppedOrder(5, {2, 3}, true), {0, 2, 3, 1, 4});
        row("run down one step", SteppedOrder(5, {1, 2}, false), {0, 3, 1, 2, 4});
        row("run at the top stays", SteppedOrder(4, {0, 1}, true), {0, 1, 2, 3});
        // Runs move independently. Frame 1 swaps with 0, and the run {3, 4} swaps with 2.
        row("gapped runs each step up", SteppedOrder(6, {1, 3, 4}, true), {1, 0, 3, 4, 2, 5});
        row("run at the bottom stays", SteppedOrder(4, {2, 3}, false), {0, 1, 2, 3});
        row("gapped runs each step down", SteppedOrder(6, {0, 2, 5}, false), {1, 0, 3, 2, 4, 5});
        row("reverse a run", ReversedOrder(5, {1, 2, 3}), {0, 3, 2, 1, 4});
        row("reverse a gapped selection", ReversedOrder(6, {0, 2, 5}), {5, 1, 2, 3, 4, 0});
        row("reverse everything", ReversedOrder(4, {0, 1, 2, 3}), {3, 2, 1, 0});
    }
    void ordersOfTheCommands() {
        QFETCH(TFrameOrder, order);
        QFETCH(TIndices, expected);
        QCOMPARE(order, expected);
        // The moves bring the order about, with no move for a frame in place.
        const auto moves = MovesTo(order);
        QCOMPARE(Played(static_cast<int>(order.size()), moves), expected);
        // A permutation is sorted only when it is the identity, so no moves must be produced
        // exactly when nothing changes.
        QVERIFY(std::is_sorted(expected.begin(), expected.end()) == moves.empty());
        // Fewer moves than frames, which is at most count - 1. For an empty order the bound is 1,
        // which allows no moves.
        QVERIFY(moves.size() < std::max<std::size_t>(order.size(), 1));
    }
};

static TRegisterTest<FrameOrderTest> registration;

} // namespace vv

#include "FrameOrderTest.moc"
