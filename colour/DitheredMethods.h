#pragma once
// The specified methods with error diffusion: each chooses its palette as
// without it, then the picture is mapped onto that palette again, dithered.
#include "ColourReduction.h"
#include "DitherLookup.h"
#include "NearestColour.h"

#include <array>
#include <cstdint>
#include <functional>

namespace vv::colour_detail {

// runMethod(bits, table) runs the method undithered over a copy of the
// working buffer and returns its colours-important value, which this returns.
std::uint32_t ReduceDithered(TColorDepthMethod method, int width, int height, std::uint8_t* bits, TColorTable& table,
                             const std::function<std::uint32_t(std::uint8_t*, TColorTable&)>& runMethod);

// Maps every pixel, dithered, to its nearest entry among those of nearest's
// palette, which is table.
void DitherToNearest(int width, int height, std::uint8_t* bits, TNearestColour& nearest, const TColorTable& table);

// How much error a pixel may take on when dithered to the entries marked.
int MaxPassedOn(const TColorTable& table, const std::array<bool, 256>& takesPart);

// The cubes of cdTruncate784 and cdTruncate666 dithered over the entries
// marked, which lookup knows.
void DitherToCube(TColorDepthMethod method, int width, int height, std::uint8_t* bits, const TColorTable& table,
                  const std::array<bool, 256>& takesPart, TDitherLookup& lookup);

} // namespace vv::colour_detail
