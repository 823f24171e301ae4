#pragma once
// Serpentine Floyd-Steinberg error diffusion while a working buffer is turned
// into palette indices: even memory rows run left to right, odd ones right to
// left, and what a pixel's index fails to show of its colour is passed on,
// 7/16 to the next pixel of the row and 3/16, 5/16 and 1/16 to the row after.
#include "PixelRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vv::colour_detail {

// mapPixel(blue, green, red, x, row, error) returns the index of a pixel whose
// wanted colour (the picture's plus the error passed on, held to 0..255) is
// given, and writes to error[3] (blue, green, red) in 1/16 steps how much the
// index falls short of that colour. The error a pixel takes on is held to
// maxPassedOn levels per channel. Without AlongTheRow, the 7/16 for the next
// pixel is left out, for a mapping that never uses a channel of a pixel to
// which the pixel before passed error: then no pixel waits for the one before.
template <bool AlongTheRow = true, typename MapPixel>
void DitherRowsInPlace(int width, int height, std::uint8_t* bits, MapPixel mapPixel, int maxPassedOn = 255) {
    // Errors passed to this row and the next in 1/256 steps, one spare pixel
    // at each end; kept by the thread from call to call, as is the row read.
    const std::size_t rowErrors = 3 * (std::size_t(width) + 2);
    thread_local std::vector<int> errors;
    thread_local std::vector<std::uint8_t> pixels;
    errors.assign(2 * rowErrors, 0);
    pixels.resize(3 * std::size_t(width));
    int* current = errors.data() + 3;
    int* next = current + rowErrors;
    ConvertRowsInPlace(width, height, bits, [&](const std::uint8_t* source, std::uint8_t* target, int row) {
        // Right to left, an index may land on a pixel not yet read: read the row first.
        std::memcpy(pixels.data(), source, pixels.size());
        const std::uint8_t* const picture = pixels.data();
        const int* const passedOn = current;
        int* const passing = next;
        const int step = (row & 1) == 0 ? 1 : -1;
        const std::ptrdiff_t ahead = 3 * step;
        int x = step > 0 ? 0 : width - 1;
        // What the next pixel and the next row take stays in registers:
        // through memory, every pixel would wait for the store of the one
        // before. behind holds what the pixel behind this one has gathered
        // for the next row so far, here what this one has.
        int carry[3] = {0, 0, 0}, behind[3] = {0, 0, 0}, here[3] = {0, 0, 0};
        for (int n = 0; n < width; ++n, x += step) {
            const std::ptrdiff_t at = 3 * std::ptrdiff_t(x);
            int wanted[3];
            for (int c = 0; c < 3; ++c) {
                // The error held to maxPassedOn, then the colour to 0..255, as
                // one clamp whose bounds do not wait for the error.
                const int value = picture[at + c];
                const int passed = (passedOn[at + c] + carry[c] + 128 + (value << 8)) >> 8;
                wanted[c] =
                    std::min(std::max(passed, std::max(value - maxPassedOn, 0)), std::min(value + maxPassedOn, 255));
            }
            int error[3];
            target[x] = mapPixel(wanted[0], wanted[1], wanted[2], x, row, error);
            for (int c = 0; c < 3; ++c) {
                const int e = error[c];
                if constexpr (AlongTheRow) carry[c] = 7 * e;
                passing[at + c - ahead] = behind[c] + 3 * e;
                behind[c] = here[c] + 5 * e;
                here[c] = e;
            }
        }
        for (int c = 0; c < 3; ++c) {
            passing[3 * x + c - ahead] = behind[c];
            passing[3 * x + c] = here[c];
        }
        std::swap(current, next);
    });
}

} // namespace vv::colour_detail
