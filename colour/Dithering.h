#pragma once
// Serpentine Floyd-Steinberg error diffusion while a working buffer is turned
// into palette indices: even memory rows run left to right, odd ones right to
// left, and what a pixel's index fails to show of its colour is passed on,
// 7/16 to the next pixel of the row and 3/16, 5/16 and 1/16 to the row after.
#include "PixelRows.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vv::colour_detail {

// Blue, green and red of a pixel side by side in vector lanes (the fourth
// lane stays 0): one pixel's channels go through the diffusion at once, and
// each pixel waits for the one before it only as long as a few vector steps.
using TChannels = std::int32_t __attribute__((vector_size(16)));

inline TChannels Min(TChannels a, TChannels b) { return a < b ? a : b; }
inline TChannels Max(TChannels a, TChannels b) { return a > b ? a : b; }

// The channels of a colour packed as blue in bits 0..7, green 8..15, red 16..23.
inline TChannels ChannelsOf(std::uint32_t packed) {
    return TChannels{int(packed & 255), int((packed >> 8) & 255), int((packed >> 16) & 255), 0};
}

// mapPixel(wanted, x, row, error) returns the index of a pixel whose wanted
// colour (the picture's plus the error passed on, held to 0..255) is given,
// and sets error (its fourth lane 0) in 1/16 steps to how much the index
// falls short of that colour. The error a pixel takes on is held to
// maxPassedOn levels per channel.
template <typename MapPixel>
void DitherRowsInPlace(int width, int height, std::uint8_t* bits, MapPixel mapPixel, int maxPassedOn = 255) {
    // Errors passed to this row and the next in 1/256 steps, one spare pixel
    // at each end; kept by the thread from call to call, as is the row read.
    const std::size_t rowErrors = std::size_t(width) + 2;
    thread_local std::vector<TChannels> errors;
    thread_local std::vector<std::uint8_t> pixels;
    errors.assign(2 * rowErrors, TChannels{});
    pixels.resize(3 * std::size_t(width) + 1); // a pixel is read as four bytes
    TChannels* current = errors.data() + 1;
    TChannels* next = current + rowErrors;
    const TChannels limit = TChannels{maxPassedOn, maxPassedOn, maxPassedOn, 0};
    const TChannels lowest = TChannels{}, highest = TChannels{255, 255, 255, 0};
    ConvertRowsInPlace(width, height, bits, [&](const std::uint8_t* source, std::uint8_t* target, int row) {
        // Right to left, an index may land on a pixel not yet read: read the row first.
        std::memcpy(pixels.data(), source, 3 * std::size_t(width));
        const std::uint8_t* const picture = pixels.data();
        const TChannels* const passedOn = current;
        TChannels* const passing = next;
        const int step = (row & 1) == 0 ? 1 : -1;
        int x = step > 0 ? 0 : width - 1;
        // What the next pixel and the next row take stays in registers:
        // through memory, every pixel would wait for the store of the one
        // before. behind holds what the pixel behind this one has gathered
        // for the next row so far, here what this one has.
        TChannels carry{}, behind{}, here{};
        for (int n = 0; n < width; ++n, x += step) {
            std::uint32_t packed;
            std::memcpy(&packed, picture + 3 * std::size_t(x), sizeof packed);
            const TChannels value = ChannelsOf(packed);
            // The error held to maxPassedOn, then the colour to 0..255, as
            // one clamp whose bounds do not wait for the error.
            const TChannels wanted =
                Min(Max((passedOn[x] + carry + 128 + (value << 8)) >> 8, Max(value - limit, lowest)),
                    Min(value + limit, highest));
            TChannels error;
            target[x] = mapPixel(wanted, x, row, error);
            carry = 7 * error;
            passing[x - step] = behind + 3 * error;
            behind = here + 5 * error;
            here = error;
        }
        passing[x - step] = behind;
        passing[x] = here;
        std::swap(current, next);
    });
}

} // namespace vv::colour_detail
