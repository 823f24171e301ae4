// k-means over weighted colours: it reaches the means of well parted groups
// even from a draft that puts two entries in one group and one between two
// others, where moving entries to the means alone stays stuck.
#include "colour/KMeans.h"

#include <gtest/gtest.h>

#include <vector>

namespace vv::test {
namespace {

using colour_detail::TPaletteColours;
using colour_detail::TWeightedColour;

// Groups of 27 colours around grey centres, each within 1 of its centre per channel.
std::vector<TWeightedColour> Groups(const std::vector<int>& centres) {
    std::vector<TWeightedColour> points;
    for (const int centre : centres)
        for (int r = -1; r <= 1; ++r)
            for (int g = -1; g <= 1; ++g)
                for (int b = -1; b <= 1; ++b)
                    points.push_back(TWeightedColour{float(centre + r), float(centre + g), float(centre + b), 2});
    return points;
}

double SquaredError(const std::vector<TWeightedColour>& points, const TPaletteColours& palette) {
    double total = 0;
    for (const TWeightedColour& c : points) {
        double best = 1e30;
        for (int e = 0; e < palette.Count; ++e) {
            const double dr = c.Red - palette.Red[e], dg = c.Green - palette.Green[e], db = c.Blue - palette.Blue[e];
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        total += c.Weight * best;
    }
    return total;
}

TEST(KMeans, LeavesAStuckDraftForTheGroupsMeans) {
    struct TCase {
        const char* Name;
        std::vector<int> Centres;
        std::vector<int> Draft; // grey entries of the draft palette
        int MaxColors;
    };
    const TCase cases[] = {
        {"two entries in one group, one between two", {20, 120, 220}, {19, 21, 170}, 3},
        {"the draft short of entries", {30, 90, 150, 210}, {60}, 4},
        {"an entry far from every colour", {40, 200}, {40, 255}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TWeightedColour> points = Groups(c.Centres);
        TPaletteColours palette;
        for (const int grey : c.Draft) palette.Add(grey, grey, grey);
        const double draftError = SquaredError(points, palette);
        colour_detail::RefineByKMeans(points, palette, c.MaxColors);
        ASSERT_EQ(palette.Count, int(c.Centres.size()));
        // Each group's entry at its mean: 2 x 27 colours, 18 of 27 off by 1
        // on each channel that is not at the centre.
        const double groupsError = double(c.Centres.size()) * 2 * 27 * 3 * (18.0 / 27.0);
        EXPECT_LE(SquaredError(points, palette), groupsError) << "draft " << draftError;
        std::vector<int> greys;
        for (int e = 0; e < palette.Count; ++e) {
            EXPECT_EQ(palette.Red[e], palette.Green[e]);
            EXPECT_EQ(palette.Green[e], palette.Blue[e]);
            greys.push_back(palette.Red[e]);
        }
        std::sort(greys.begin(), greys.end());
        EXPECT_EQ(greys, c.Centres);
    }
}

TEST(KMeans, NeverEndsWorseThanItsDraft) {
    // Colours along a ramp, each weighted by its place, from drafts that are
    // already good and from drafts that are poor.
    std::vector<TWeightedColour> points;
    for (int v = 0; v < 256; v += 3)
        points.push_back(TWeightedColour{float(v), float(255 - v), float(v / 2), float(1 + v % 7)});
    for (const int entries : {1, 5, 16, 40}) {
        SCOPED_TRACE(entries);
        for (const bool spread : {true, false}) {
            TPaletteColours palette;
            for (int e = 0; e < entries; ++e) {
                const int v = spread ? e * 255 / std::max(1, entries - 1) : 100 + e % 3;
                palette.Add(v, 255 - v, v / 2);
            }
            const double draftError = SquaredError(points, palette);
            colour_detail::RefineByKMeans(points, palette, entries);
            EXPECT_EQ(palette.Count, entries);
            EXPECT_LE(SquaredError(points, palette), draftError);
        }
    }
}

} // namespace
} // namespace vv::test
