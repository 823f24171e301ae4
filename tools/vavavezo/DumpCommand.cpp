// vavavezo dump [--palettes] [--no-pixels] FILE: a stable machine-readable
// listing, one item per line. Without the pixel digests only the blocks are
// read, not the pixels.
#include "CommandTable.h"
#include "GifInspection.h"
#include "GifOutline.h"
#include "Sha256.h"

#include <cstdio>

namespace vv::tool {

namespace {

// Flags may sit anywhere. Every other argument, unknown options included, counts as a file.
// Anything but exactly one file not starting with '-' prints the usage and gives status 2.
int Run(const TArguments& args) {
    bool palettes = false, pixels = true;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--palettes")
            palettes = true;
        else if (arg == "--no-pixels")
            pixels = false;
        else
            files.push_back(arg);
    }
    if (files.size() != 1 || files[0].empty() || files[0][0] == '-') {
        std::fprintf(stderr, "usage: vavavezo dump [--palettes] [--no-pixels] FILE\n");
        return 2;
    }
    const std::string& fileName = files[0];
    // With pixels, every frame is decoded now, for the digest and for damage inside the compressed
    // data. With --no-pixels only the blocks are read.
    const std::unique_ptr<TGIFImage> image = pixels ? LoadDecodedGif(fileName) : LoadGifOutline(fileName);
    const TGIFData& global = *image->GlobalData();
    const char* version = GIFVersionText(image->Standard());
    // An empty version text prints as unknown.
    std::printf("version %s\n", *version ? version : "unknown");
    std::printf("screen %d %d\n", image->ScreenWidth(), image->ScreenHeight());
    std::printf("background %s\n", ColorText(image->BackgroundColor()).c_str());
    // A file without looping shows "loop none" rather than a count.
    if (image->Looping())
        std::printf("loop %d\n", image->RepeatCount());
    else
        std::printf("loop none\n");
    std::printf("global-colors %d\n", global.FGlobalColors.Count);
    std::printf("trailing-comment-lines %d\n", image->TrailingComment().Count());
    std::printf("frames %d\n", image->Count());
    for (int i = 0; i < image->Count(); ++i) {
        TGIFFrame& frame = *image->Frames(i);
        const TGIFItem& item = *frame.ItemData();
        // Stays "-" with --no-pixels.
        std::string digest = "-";
        if (pixels) {
            // Indices are one byte per pixel whatever the stored depth, so the digest follows the
            // indices, not their packing.
            const std::vector<std::uint8_t> indices = FrameIndices(frame);
            digest = Sha256Hex(indices.data(), indices.size());
        }
        // With pixels, damage comes from decoding; otherwise it comes from the block outline only.
        const bool damaged = pixels ? frame.Damaged() : OutlineDamaged(frame);
        // local-colors shows 0 for a frame on the global table, even if its item holds colours.
        std::printf("frame %d left %d top %d width %d height %d interlaced %d delay %d disposal %d transparent %s "
                    "local-colors %d damaged %d pixels %s\n",
                    i, frame.Origin().X, frame.Origin().Y, item.FDimensions.X, item.FDimensions.Y,
                    frame.RowsInterlaced() ? 1 : 0, frame.Delay(), frame.UndrawMethod(),
                    ColorText(frame.TransparentColor()).c_str(), frame.UsesLocalTable() ? item.FColors.Count : 0,
                    damaged ? 1 : 0, digest.c_str());
        // Prints the frame item's own table, the count and then r g b per entry, whether or not
        // the frame uses it.
        if (palettes) {
            std::printf("palette %d", item.FColors.Count);
            for (int c = 0; c < item.FColors.Count; ++c) {
                const TGIFTriple& e = item.FColors.Entries[static_cast<std::size_t>(c)];
                std::printf(" %d %d %d", e.Red, e.Green, e.Blue);
            }
            std::printf("\n");
        }
    }
    return 0;
}

const bool Registered =
    RegisterCommand({"dump", "[--palettes] [--no-pixels] FILE", &Run,
                     "Prints a stable machine-readable listing of a GIF file, one item per line: version,\n"
                     "screen, background, loop, global-colors, trailing-comment-lines, frames, then a line\n"
                     "per frame with its place, size, delay, disposal, transparent colour, local colours,\n"
                     "damage and the SHA-256 of its palette indices. Every frame is decoded for the digest\n"
                     "and for damage inside the compressed data. --palettes adds each frame's colour table.\n"
                     "--no-pixels reads the blocks only, without decoding: the digest shows as -, and damage\n"
                     "inside the compressed data does not show."});

} // namespace

} // namespace vv::tool
