// Transparency through colour reduction: the pixels of a key colour are taken
// out before a method chooses its palette and get an entry of their own
// afterwards, so that exactly they stay transparent.
#include "TransparentEntry.h"
#include "PixelRows.h"

#include <array>
#include <limits>

namespace vv::colour_detail {

std::vector<std::uint8_t> TakeOutKeyPixels(int width, int height, std::uint8_t* bits, TColor key) {
    const std::size_t stride24 = WorkingStride24(width);
    const std::uint8_t blue = GetBValue(key), green = GetGValue(key), red = GetRValue(key);
    auto isKey = [&](const std::uint8_t* p) { return p[0] == blue && p[1] == green && p[2] == red; };
    // Key pixels take the colour of the opaque pixel before them (leading
    // ones that of the first opaque pixel), so they add no colour of their own.
    std::uint8_t fill[3] = {blue, green, red};
    ForEachPixel(width, height, bits, [&, found = false](std::uint8_t b, std::uint8_t g, std::uint8_t r) mutable {
        const std::uint8_t pixel[3] = {b, g, r};
        if (found || isKey(pixel)) return;
        std::copy(pixel, pixel + 3, fill);
        found = true;
    });
    std::vector<std::uint8_t> keyed(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint8_t* mark = keyed.data();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = bits + static_cast<std::size_t>(y) * stride24;
        for (int x = 0; x < width; ++x, p += 3, ++mark) {
            if (isKey(p)) {
                *mark = 1;
                std::copy(fill, fill + 3, p);
            } else {
                std::copy(p, p + 3, fill);
            }
        }
    }
    return keyed;
}

namespace {

int SquaredDistance(const TRGBQuad& a, const TRGBQuad& b) {
    const int dr = a.Red - b.Red, dg = a.Green - b.Green, db = a.Blue - b.Blue;
    return dr * dr + dg * dg + db * db;
}

} // namespace

int GiveKeyAnEntry(int width, int height, std::uint8_t* bits, const std::vector<std::uint8_t>& keyed,
                   TColorTable& table, TColor entryColor) {
    const std::size_t stride8 = WorkingStride8(width);
    auto forEachIndex = [&](auto visit) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride8;
            const std::uint8_t* rowKeyed = keyed.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) visit(row[x], rowKeyed[x] != 0);
        }
    };
    std::array<std::size_t, 256> uses{};
    forEachIndex([&](std::uint8_t index, bool isKey) {
        if (!isKey) ++uses[index];
    });
    // The last entry no opaque pixel uses; when every entry is used, the
    // least used one gives its pixels to the entry nearest in colour.
    int entry = -1;
    for (int i = 255; i >= 0 && entry < 0; --i)
        if (uses[static_cast<std::size_t>(i)] == 0) entry = i;
    if (entry < 0) {
        entry = 0;
        for (int i = 1; i < 256; ++i)
            if (uses[static_cast<std::size_t>(i)] < uses[static_cast<std::size_t>(entry)]) entry = i;
        int nearest = entry == 0 ? 1 : 0;
        for (int i = 0; i < 256; ++i)
            if (i != entry &&
                SquaredDistance(table[static_cast<std::size_t>(i)], table[static_cast<std::size_t>(entry)]) <
                    SquaredDistance(table[static_cast<std::size_t>(nearest)], table[static_cast<std::size_t>(entry)]))
                nearest = i;
        forEachIndex([&](std::uint8_t& index, bool isKey) {
            if (!isKey && index == entry) index = static_cast<std::uint8_t>(nearest);
        });
    }
    table[static_cast<std::size_t>(entry)] =
        TRGBQuad{GetBValue(entryColor), GetGValue(entryColor), GetRValue(entryColor), 0};
    forEachIndex([&](std::uint8_t& index, bool isKey) {
        if (isKey) index = static_cast<std::uint8_t>(entry);
    });
    return entry;
}

} // namespace vv::colour_detail
