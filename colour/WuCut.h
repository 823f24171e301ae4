#pragma once
// The palette's first draft: Wu's variance-minimising cut of the histogram
// into boxes of 8 x 8 x 8 colour cells, each box giving the mean of its pixels.
#include "PaletteColours.h"

#include <vector>

namespace vv::colour_detail {

// Cuts the colours of the occupied cells (cells lists their indices) into
// at most maxColors boxes; fewer when no box can be cut further.
TPaletteColours CutIntoBoxes(const std::vector<TFineCell>& histogram, const std::vector<int>& cells, int maxColors);

} // namespace vv::colour_detail
