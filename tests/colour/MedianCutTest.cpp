// The median cut, checked by hand on small pictures and against a reference
// written straight from the method's description with vectors and recursion.
#include "WorkingPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace vv::test {
namespace {

struct TReduced {
    TColorTable Table{};
    std::vector<std::uint8_t> Indices;
    // The number of boxes, which is the count of used table entries.
    int Colours = 0;
};

// Taken by value, because the reduction overwrites the picture's bytes with indices.
TReduced Reduce(TWorkingPicture picture, int maxColors = 256) {
    TReduced result;
    result.Colours = ReduceByMedianCut(picture.Width(), picture.Height(), picture.Bits(), result.Table, maxColors);
    result.Indices = picture.Indices();
    return result;
}

// Keeps the top four bits of each channel, with red most significant, giving 4096 cells. For
// example {200, 100, 50} gives 12*256 + 6*16 + 3 = 3171.
int CellOf(TRgb c) { return (c.Red >> 4) * 256 + (c.Green >> 4) * 16 + (c.Blue >> 4); }
int LevelOf(int cell, int channel) { return channel == 0 ? cell >> 8 : channel == 1 ? (cell >> 4) & 15 : cell & 15; }

// A quicksort on one channel's level with insertion sort below 8 cells. The order it leaves equal
// levels in decides which cells fall below a cut, so it must match the method's own sort.
void ReferenceSort(std::vector<int>& cells, int begin, int end, int channel) {
    const int n = end - begin;
    auto level = [&](int position) { return LevelOf(cells[begin + position], channel); };
    if (n < 8) {
        for (int k = 1; k < n; ++k) {
            const int taken = cells[begin + k];
            int j = k;
            // Using >= moves the taken cell past equal levels, so each lands in front of earlier
            // equal ones; a run of equal levels comes out reversed.
            while (j > 0 && level(j - 1) >= LevelOf(taken, channel)) {
                cells[begin + j] = cells[begin + j - 1];
                --j;
            }
            cells[begin + j] = taken;
        }
        return;
    }
    // The pivot is the level of the middle cell; i and j start just outside the range and stop on
    // levels at or past the pivot from each side.
    const int pivot = level(n / 2);
    int i = -1, j = n;
    while (true) {
        ++i;
        while (level(i) < pivot) ++i;
        --j;
        while (level(j) > pivot) --j;
        if (j <= i) break;
        std::swap(cells[begin + i], cells[begin + j]);
    }
    // The split point begin + i leaves smaller or equal levels on the left and larger or equal
    // levels on the right.
    ReferenceSort(cells, begin, begin + i, channel);
    ReferenceSort(cells, begin + i, end, channel);
}

TReduced ReferenceReduce(const std::vector<TRgb>& pixels, int maxColors) {
    // Lower and Extent bound the box in 0..255 channel units; a new box spans the whole cube.
    struct TBox {
        int Lower[3] = {0, 0, 0};
        int Extent[3] = {255, 255, 255};
        std::vector<int> Cells;
        long Pixels = 0;
    };
    std::vector<long> count(4096, 0);
    for (TRgb p : pixels) ++count[CellOf(p)];
    std::vector<TBox> boxes(1);
    for (int cell = 0; cell < 4096; ++cell)
        if (count[cell] > 0) boxes[0].Cells.push_back(cell);
    boxes[0].Pixels = static_cast<long>(pixels.size());
    // Boxes are cut until maxColors is reached or no box has two cells.
    while (static_cast<int>(boxes.size()) < maxColors) {
        int chosen = -1, channel = 0, largest = -1;
        // The strict > keeps the first box, and red before green before blue, among equal extents;
        // so the first cut is on red.
        for (int b = 0; b < static_cast<int>(boxes.size()); ++b)
            for (int c = 0; c < 3; ++c)
                if (boxes[b].Cells.size() > 1 && boxes[b].Extent[c] > largest) {
                    largest = boxes[b].Extent[c];
                    chosen = b;
                    channel = c;
                }
        if (chosen < 0) break;
        TBox& box = boxes[chosen];
        ReferenceSort(box.Cells, 0, static_cast<int>(box.Cells.size()), channel);
        // half rounds down. The lower part always gets the first cell and never the last; more
        // cells are added while the total stays within half. Example: counts 2, 2, 1 give half 2,
        // so only the first cell goes below.
        const long half = box.Pixels / 2;
        std::size_t lower = 1;
        long lowerPixels = count[box.Cells[0]];
        while (lower + 1 < box.Cells.size() && lowerPixels + count[box.Cells[lower]] <= half)
            lowerPixels += count[box.Cells[lower++]];
        // low is the start of the last lower cell's level and high is the start of the first upper
        // cell's. The lower box now ends at low and the upper box begins at high.
        const int low = 16 * LevelOf(box.Cells[lower - 1], channel);
        const int high = 16 * LevelOf(box.Cells[lower], channel);
        // Copies the box for the upper part, then replaces its cells, pixel count and bounds on
        // the cut channel.
        TBox upper = box;
        upper.Cells.assign(box.Cells.begin() + static_cast<long>(lower), box.Cells.end());
        upper.Pixels = box.Pixels - lowerPixels;
        upper.Extent[channel] = box.Lower[channel] + box.Extent[channel] - high;
        upper.Lower[channel] = high;
        box.Cells.resize(lower);
        box.Pixels = lowerPixels;
        box.Extent[channel] = low - box.Lower[channel];
        EXPECT_GE(upper.Extent[channel], 0);
        EXPECT_GE(box.Extent[channel], 0);
        // The upper part is appended, so the lower part keeps its table index.
        boxes.push_back(upper);
    }
    TReduced result;
    std::vector<int> indexOfCell(4096, -1);
    // A box's colour is the plain mean of its cells' levels, with every cell counted once whatever
    // its pixel count.
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        int sum[3] = {0, 0, 0};
        for (int cell : boxes[k].Cells) {
            indexOfCell[cell] = static_cast<int>(k);
            for (int c = 0; c < 3; ++c) sum[c] += LevelOf(cell, c);
        }
        const int n = static_cast<int>(boxes[k].Cells.size());
        int rgb[3];
        // For a single cell at level 12, (192 + 15) / 1 = 207, the top of that cell.
        for (int c = 0; c < 3; ++c) rgb[c] = (16 * sum[c] + 15) / n;
        // Entries with every channel at or below 16 stay zero from the table's initialiser, so
        // they come out black.
        if (rgb[0] > 16 || rgb[1] > 16 || rgb[2] > 16)
            result.Table[k] = TRGBQuad{std::uint8_t(rgb[2]), std::uint8_t(rgb[1]), std::uint8_t(rgb[0]), 0};
    }
    // Every pixel takes the index of the box that holds its cell.
    for (TRgb p : pixels) result.Indices.push_back(std::uint8_t(indexOfCell[CellOf(p)]));
    result.Colours = static_cast<int>(boxes.size());
    return result;
}

TWorkingPicture PictureOf(const std::vector<TRgb>& colours) {
    TWorkingPicture picture(static_cast<int>(colours.size()), 1);
    for (std::size_t x = 0; x < colours.size(); ++x) picture.Set(static_cast<int>(x), 0, colours[x]);
    return picture;
}

TEST(MedianCut, OneColourMakesOneBox) {
    // 207, 111, 63 lies in the same cell as 200, 100, 50, so there is one cell and the colour is
    // the top of that cell.
    const TReduced reduced = Reduce(PictureOf({{200, 100, 50}, {200, 100, 50}, {207, 111, 63}}));
    EXPECT_EQ(reduced.Colours, 1);
    EXPECT_EQ(RgbOf(reduced.Table[0]), (TRgb{207, 111, 63}));
    EXPECT_EQ(reduced.Indices, (std::vector<std::uint8_t>{0, 0, 0}));
    for (int i = 1; i < 256; ++i) EXPECT_EQ(reduced.Table[i], TRGBQuad{}) << i;
}

TEST(MedianCut, FewCellsGetOneBoxEachAndDarkCellsTurnBlack) {
    // Eight colours fall in six cells: {8, 9, 10} shares black's cell and {250, 0, 0} shares pure
    // red's.
    const std::vector<TRgb> colours = {{255, 255, 255}, {255, 0, 0}, {0, 0, 0},   {16, 16, 16},
                                       {0, 0, 16},      {8, 9, 10},  {250, 0, 0}, {0, 128, 255}};
    const TReduced reduced = Reduce(PictureOf(colours));
    ASSERT_EQ(reduced.Colours, 6);
    auto colourOf = [&](std::size_t x) { return RgbOf(reduced.Table[reduced.Indices[x]]); };
    EXPECT_EQ(colourOf(0), (TRgb{255, 255, 255}));
    // Levels 15, 0, 0 become 255, 15, 15.
    EXPECT_EQ(colourOf(1), (TRgb{255, 15, 15}));
    EXPECT_EQ(colourOf(2), (TRgb{0, 0, 0})); // 15, 15, 15 made black
    EXPECT_EQ(colourOf(3), (TRgb{31, 31, 31}));
    EXPECT_EQ(colourOf(4), (TRgb{15, 15, 31}));
    EXPECT_EQ(reduced.Indices[5], reduced.Indices[2]); // same cell as black
    EXPECT_EQ(reduced.Indices[6], reduced.Indices[1]); // same cell as pure red
    // Levels 0, 8, 15 become 15, 143, 255.
    EXPECT_EQ(colourOf(7), (TRgb{15, 143, 255}));
}

TEST(MedianCut, ABoxOfDarkCellsIsBlack) {
    const TReduced reduced = Reduce(PictureOf({{0, 0, 0}, {0, 0, 16}}), 1);
    EXPECT_EQ(reduced.Colours, 1);
    EXPECT_EQ(reduced.Table[0], TRGBQuad{}); // 7, 7, 15 before

    // Sixteen cells whose red levels add up to 16: red (16 * 16 + 15) div 16
    // is exactly 16, green and blue 10; still dark enough to be black.
    std::vector<TRgb> cells;
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                cells.push_back(TRgb{std::uint8_t(16 * r), std::uint8_t(16 * g), std::uint8_t(16 * b)});
    for (TRgb c : {TRgb{32, 0, 0}, TRgb{48, 0, 0}, TRgb{64, 0, 0}, TRgb{0, 32, 0}, TRgb{0, 0, 32}, TRgb{0, 48, 0},
                   TRgb{0, 0, 48}, TRgb{48, 16, 16}})
        cells.push_back(c);
    EXPECT_EQ(Reduce(PictureOf(cells), 1).Table[0], TRGBQuad{});
}

// Three cells of one red level: the first cut (on red) goes by pixel count,
// and the insertion sort puts each cell in front of the equal ones before it;
// the second cut is on green, where the two cells left are equal again.
TEST(MedianCut, EqualLevelsAreCutInTheSortOrder) {
    const TRgb c0{80, 0, 0}, c1{80, 0, 16}, c2{80, 0, 32};
    const TWorkingPicture picture = PictureOf({c0, c1, c2});

    // The red sort reverses the three cells to c2, c1, c0; half of 3 pixels is 1, so c2 alone goes
    // below the cut and keeps index 0.
    const TReduced two = Reduce(picture, 2);
    ASSERT_EQ(two.Colours, 2);
    EXPECT_EQ(RgbOf(two.Table[0]), (TRgb{95, 15, 47})); // c2 alone
    EXPECT_EQ(RgbOf(two.Table[1]), (TRgb{87, 7, 15}));  // c0 and c1
    EXPECT_EQ(two.Indices, (std::vector<std::uint8_t>{1, 1, 0}));

    // The upper box holds c1, c0 with red extent 175, so green at 255 is cut next; its insertion
    // sort swaps them to c0, c1, so c0 stays at index 1 and c1 moves to index 2.
    const TReduced three = Reduce(picture, 3);
    ASSERT_EQ(three.Colours, 3);
    EXPECT_EQ(RgbOf(three.Table[1]), (TRgb{95, 15, 15}));
    EXPECT_EQ(RgbOf(three.Table[2]), (TRgb{95, 15, 31}));
    EXPECT_EQ(three.Indices, (std::vector<std::uint8_t>{1, 2, 0}));
}

TEST(MedianCut, TheLowerPartTakesAtMostHalfThePixels) {
    // Red levels 1, 2, 3 with 2, 2 and 1 pixels: half of 5 is 2, so only the
    // first cell goes below the cut.
    const TRgb a{16, 0, 0}, b{32, 0, 0}, c{48, 0, 0};
    const TReduced reduced = Reduce(PictureOf({a, a, b, b, c}), 2);
    EXPECT_EQ(RgbOf(reduced.Table[0]), (TRgb{31, 15, 15}));
    EXPECT_EQ(RgbOf(reduced.Table[1]), (TRgb{(16 * 5 + 15) / 2, 7, 7}));
    EXPECT_EQ(reduced.Indices, (std::vector<std::uint8_t>{0, 0, 1, 1, 1}));
}

// When enough distinct cells exist, cutting goes on up to exactly maxColors, whether that is the
// default 256 or 17.
TEST(MedianCut, ManyCellsMakeExactlyTheMaximum) {
    EXPECT_EQ(Reduce(RandomPicture(50, 40, 11, 256)).Colours, 256);
    EXPECT_EQ(Reduce(RandomPicture(50, 40, 12, 256), 17).Colours, 17);
}

TEST(MedianCut, PaddingBytesAreZero) {
    TWorkingPicture picture = RandomPicture(5, 4, 13, 256);
    TColorTable table{};
    ReduceByMedianCut(5, 4, picture.Bits(), table);
    // Rows of 5 indices are 8 bytes apart, and the three bytes after each row must be zero after
    // the reduction.
    for (int y = 0; y < 4; ++y)
        for (int x = 5; x < 8; ++x) EXPECT_EQ(picture.Bytes()[y * 8 + x], 0) << x << "," << y;
}

TEST(MedianCut, MatchesTheReference) {
    struct TCase {
        const char* Name;
        TWorkingPicture Picture;
        int MaxColors;
    };
    const TCase cases[] = {
        {"few cells", RandomPicture(31, 17, 21, 4), 256},
        {"few cells, few colours", RandomPicture(31, 17, 22, 6), 9},
        {"photo", PhotoLikePicture(160, 120, 23), 256},
        {"photo, 16 colours", PhotoLikePicture(160, 120, 24), 16},
        {"noise", RandomPicture(90, 70, 25, 256), 256},
        {"noise, 2 colours", RandomPicture(90, 70, 26, 256), 2},
        {"skewed counts", RandomPicture(200, 3, 27, 3), 256},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TReduced expected = ReferenceReduce(c.Picture.Pixels(), c.MaxColors);
        const TReduced actual = Reduce(c.Picture, c.MaxColors);
        // Colours, the whole table and every index must all agree with the reference.
        EXPECT_EQ(actual.Colours, expected.Colours);
        EXPECT_EQ(actual.Table, expected.Table);
        EXPECT_EQ(actual.Indices, expected.Indices);
    }
}

} // namespace
} // namespace vv::test
