#pragma once
// The nearest entry by a scan of every entry that takes part: the lower
// index on a tie, -1 when none takes part. What the fast searches must give.
#include "colour/ColourReduction.h"

#include <array>

namespace vv::test {

inline int NearestByScan(const TColorTable& table, const std::array<bool, 256>& takesPart, int b, int g, int r) {
    int best = -1, bestDistance = 0;
    for (int i = 0; i < 256; ++i) {
        if (!takesPart[std::size_t(i)]) continue;
        const int db = table[i].Blue - b, dg = table[i].Green - g, dr = table[i].Red - r;
        const int distance = db * db + dg * dg + dr * dr;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace vv::test
