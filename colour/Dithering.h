#pragma once
// Serpentine Floyd-Steinberg error diffusion while a working buffer is turned
// into palette indices: even memory rows run left to right, odd ones right to
// left, and what a pixel's index fails to show of its colour is passed on,
// 7/16 to the next pixel of the row and 3/16, 5/16 and 1/16 to the row after.
//
// The picture is diffused in bands (DitherBands.h) that advance side by
// side, each in a lane of its own: one loop step maps pixel n of the current
// row of every band, so the chains of pixels that wait for the one before
// overlap in the processor, and what the lanes do alike runs as vectors.
#include "DitherBands.h"
#include "PixelRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vv::colour_detail {

// Dithering's buffers are kept by the thread from call to call, so that
// their pages are touched once; those of a picture larger than 4K go back.
inline constexpr std::size_t MaxKeptDitherBytes = std::size_t(32) << 20;

struct TDitherBuffers {
    std::vector<int> Errors;
    std::vector<std::uint8_t> Indices, Blank, Unused;

    static TDitherBuffers& OfThread() {
        thread_local TDitherBuffers buffers;
        return buffers;
    }
    void GiveBackLarge() {
        if (Indices.capacity() > MaxKeptDitherBytes) std::vector<std::uint8_t>().swap(Indices);
    }
};

// The bands of one picture in Lanes lanes; lanes past the bands, and bands
// whose rows are done, map a blank row into the unused one.
template <int Lanes, bool AlongTheRow, typename MapPixel>
void DitherBandsSideBySide(int width, int height, const std::uint8_t* bits, MapPixel& mapPixel, int maxPassedOn,
                           TDitherBuffers& buffers) {
    const TDitherBands bands = TDitherBands::For(height);
    const std::size_t stride24 = WorkingStride24(width), stride8 = WorkingStride8(width);
    // Errors passed to a row, in 1/256 steps, with a spare pixel at each
    // end: pixel x's channel c of lane k at (3 (x + 1) + c) Lanes + k.
    const std::size_t rowErrors = 3 * Lanes * (std::size_t(width) + 2);
    buffers.Errors.assign(2 * rowErrors, 0);
    buffers.Blank.assign(3 * std::size_t(width), 0);
    buffers.Unused.resize(std::size_t(width));
    int* current = buffers.Errors.data();
    int* next = current + rowErrors;

    const std::uint8_t* pixels[Lanes];
    std::uint8_t* targets[Lanes];
    int rows[Lanes];
    for (int step = 0;; ++step) {
        bool any = false;
        for (int k = 0; k < Lanes; ++k) {
            const int row = bands.First(k) + step;
            const bool active = k < bands.Count && row < std::min(bands.Start(k) + bands.Rows, height);
            any = any || active;
            pixels[k] = active ? bits + std::size_t(row) * stride24 : buffers.Blank.data();
            targets[k] = active && row >= bands.Start(k) ? buffers.Indices.data() + std::size_t(row) * stride8
                                                         : buffers.Unused.data();
            rows[k] = active ? row : step;
        }
        if (!any) break;
        // Every band's first row is even: all run the same way.
        const int direction = (step & 1) == 0 ? 1 : -1;
        const std::ptrdiff_t ahead = 3 * Lanes * direction;
        int x = direction > 0 ? 0 : width - 1;
        // What the next pixel takes; what the pixel behind this one has
        // gathered for the next row so far, and what this one has.
        alignas(32) int carry[3][Lanes] = {}, behind[3][Lanes] = {}, here[3][Lanes] = {};
        for (int n = 0; n < width; ++n, x += direction) {
            const std::size_t at = 3 * std::size_t(x);
            const int* passedOn = current + (at + 3) * Lanes;
            int* passing = next + (at + 3) * Lanes;
            alignas(32) int wanted[3][Lanes], error[3][Lanes];
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < Lanes; ++k) {
                    // The error held to maxPassedOn, then the colour to
                    // 0..255, as one clamp whose bounds do not wait for the
                    // error.
                    const int value = pixels[k][at + c];
                    const int passed = (passedOn[c * Lanes + k] + carry[c][k] + 128 + (value << 8)) >> 8;
                    wanted[c][k] = std::min(std::max(passed, std::max(value - maxPassedOn, 0)),
                                            std::min(value + maxPassedOn, 255));
                }
            if constexpr (requires(std::uint8_t(&found)[Lanes]) { mapPixel.MapLanes(wanted, error, found); }) {
                std::uint8_t found[Lanes];
                mapPixel.MapLanes(wanted, error, found);
                for (int k = 0; k < Lanes; ++k) targets[k][x] = found[k];
            } else {
                for (int k = 0; k < Lanes; ++k) {
                    int e[3];
                    targets[k][x] = mapPixel(wanted[0][k], wanted[1][k], wanted[2][k], x, rows[k], e);
                    for (int c = 0; c < 3; ++c) error[c][k] = e[c];
                }
            }
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < Lanes; ++k) {
                    const int e = error[c][k];
                    if constexpr (AlongTheRow) carry[c][k] = 7 * e;
                    passing[c * Lanes + k - ahead] = behind[c][k] + 3 * e;
                    behind[c][k] = here[c][k] + 5 * e;
                    here[c][k] = e;
                }
        }
        int* passing = next + 3 * (std::size_t(x) + 1) * Lanes;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < Lanes; ++k) {
                passing[c * Lanes + k - ahead] = behind[c][k];
                passing[c * Lanes + k] = here[c][k];
            }
        std::swap(current, next);
    }
}

// mapPixel(blue, green, red, x, row, error) returns the index of a pixel whose
// wanted colour (the picture's plus the error passed on, held to 0..255) is
// given, and writes to error[3] (blue, green, red) in 1/16 steps how much the
// index falls short of that colour. The error a pixel takes on is held to
// maxPassedOn levels per channel. Without AlongTheRow, the 7/16 for the next
// pixel is left out, for a mapping that never uses a channel of a pixel to
// which the pixel before passed error. A mapping with MapLanes(wanted, error,
// indices) maps the pixels of all lanes in one call instead.
template <bool AlongTheRow = true, typename MapPixel>
void DitherRowsInPlace(int width, int height, std::uint8_t* bits, MapPixel mapPixel, int maxPassedOn = 255) {
    RequirePixels(width, height);
    TDitherBuffers& buffers = TDitherBuffers::OfThread();
    const std::size_t stride8 = WorkingStride8(width);
    // The rows of later bands are still to be read when earlier ones are
    // mapped: the indices go aside and into place at the end.
    buffers.Indices.resize(stride8 * std::size_t(height));
    const int count = TDitherBands::For(height).Count;
    if (count == 1)
        DitherBandsSideBySide<1, AlongTheRow>(width, height, bits, mapPixel, maxPassedOn, buffers);
    else if (count == 2)
        DitherBandsSideBySide<2, AlongTheRow>(width, height, bits, mapPixel, maxPassedOn, buffers);
    else if (count <= 4)
        DitherBandsSideBySide<4, AlongTheRow>(width, height, bits, mapPixel, maxPassedOn, buffers);
    else
        DitherBandsSideBySide<TDitherBands::MaxCount, AlongTheRow>(width, height, bits, mapPixel, maxPassedOn, buffers);
    // Row by row: the bytes past each row's end stay as they were.
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + std::size_t(y) * stride8, buffers.Indices.data() + std::size_t(y) * stride8,
                    std::size_t(width));
    buffers.GiveBackLarge();
}

} // namespace vv::colour_detail
