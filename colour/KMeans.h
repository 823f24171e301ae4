#pragma once
// Refining a palette by k-means over weighted colours: every entry moves to
// the mean of the colours nearest to it, and entries left without colours,
// or missing up to maxColors, move to the colours worst served.
#include "PaletteColours.h"

#include <vector>

namespace vv::colour_detail {

void RefineByKMeans(const std::vector<TWeightedColour>& points, TPaletteColours& palette, int maxColors);

} // namespace vv::colour_detail
