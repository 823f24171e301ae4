/*
 * Resolves system colours through a fixed table and scales integers with rounding.
 */
#include "Types.h"

#include <array>
#include <cstdlib>

namespace vv {

namespace {
// Standard values of the system colours, in index order.
const std::array<TColor, SystemColorCount> systemColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225)};
} // namespace

TColor ColorToRGB(TColor c) {
    if (!IsSystemColor(c)) return c;
    // The low byte indexes the table, e.g. clBtnFace (0x8000000F) gives index 15, RGB(212, 208,
    // 200); an index past the 25 entries gives black (0).
    unsigned index = c & 0xFF;
    return index < systemColors.size() ? systemColors[index] : 0;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    long long half = std::llabs(static_cast<long long>(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    // The 64-bit product cannot overflow; rounding works on magnitudes and then reapplies the
    // sign: MulDiv(3, 5, 2) is (15 + 1) / 2 = 8, and MulDiv(-3, 5, 2) is -8.
    long long q = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -q : q);
}

} // namespace vv
