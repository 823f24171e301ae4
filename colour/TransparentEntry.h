#pragma once
// Keeping the transparent pixels of a picture apart while a method reduces it.
#include "ColourReduction.h"

#include <cstdint>
#include <vector>

namespace vv::colour_detail {

// Marks the pixels of colour key in the 24-bit working buffer (one byte per
// pixel, memory order) and gives them the colour of a neighbouring opaque
// pixel, so that the method's palette is chosen from the opaque pixels alone.
std::vector<std::uint8_t> TakeOutKeyPixels(int width, int height, std::uint8_t* bits, TColor key);

// After the method has written the 8-bit indices: gives the marked pixels an
// entry of their own holding entryColor, one that no other pixel uses, and
// returns its index.
int GiveKeyAnEntry(int width, int height, std::uint8_t* bits, const std::vector<std::uint8_t>& keyed,
                   TColorTable& table, TColor entryColor);

} // namespace vv::colour_detail
