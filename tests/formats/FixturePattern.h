#pragma once
// The pattern every raster fixture in data/ shows (see data/make_fixtures.py):
// a 9 x 5 grid whose pixel (x, y) has colour PatternColor(x, y).
#include "platform/core/Types.h"

#include <string>

namespace vv::test {

inline constexpr int PatternWidth = 9;
inline constexpr int PatternHeight = 5;
inline constexpr TColor PatternColors[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};

inline TColor PatternColor(int x, int y, int colours = 4) {
    const int index = (x / 2 + y) % colours;
    if (colours == 2) return index ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return PatternColors[index];
}

inline std::string DataFile(const char* name) { return std::string(VV_TEST_DATA_DIR) + "/" + name; }

} // namespace vv::test
