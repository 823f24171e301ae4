#pragma once
// How error diffusion splits a picture into horizontal bands that are
// diffused side by side: each band is its own serpentine pass, so one
// thread can interleave their pixels and no pixel waits long for the one
// before. The split depends on the height alone, so a picture dithers the
// same on every machine: 1, 2, 4 or 8 bands of an even number of rows, at
// least MinRows; the last holds the rows left, which may be a few fewer.
namespace vv::colour_detail {

struct TDitherBands {
    // No band but the last is shorter, so that the seams stay few.
    static constexpr int MinRows = 64;
    static constexpr int MaxCount = 8;
    // A band but the first starts this many rows early, diffusing the rows
    // above it without writing them, so that its first own row takes error
    // from above as a row in the middle of a band does. Even, as the rows of
    // every band, so that all bands run the same way along their rows.
    static constexpr int WarmUpRows = 8;

    int Count = 1;
    int Rows = 0; // of every band but the last, which may have fewer

    static TDitherBands For(int height) {
        TDitherBands bands;
        int wanted = 1;
        while (wanted < MaxCount && height / MinRows >= 2 * wanted) wanted *= 2;
        bands.Rows = (height + wanted - 1) / wanted;
        bands.Rows += bands.Rows & 1;
        bands.Count = (height + bands.Rows - 1) / bands.Rows;
        return bands;
    }
    int Start(int band) const { return band * Rows; }
    // The first row a band diffuses, warm-up included.
    int First(int band) const { return band == 0 ? 0 : Start(band) - WarmUpRows; }
};

} // namespace vv::colour_detail
