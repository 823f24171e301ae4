// vavavezo frames IN.gif OUTDIR: writes the logical screen as the player
// composes it while each frame is shown, frame by frame in playing order, as
// RGBA PNG files frame-0001.png, frame-0002.png, ... Pixels of the
// composition's transparent colour get alpha 0; all others are opaque.
#include "CommandTable.h"
#include "GifInspection.h"

#include "platform/core/Exceptions.h"
#include "player/core/FrameComposer.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

namespace vv::tool {

namespace {

void WritePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr))
        throw EInOutError(Format("Cannot write %s: %s", file.c_str(), image.message), 0);
}

int Run(const TArguments& args) {
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-') {
        std::fprintf(stderr, "usage: vavavezo frames IN.gif OUTDIR\n");
        return 2;
    }
    const std::unique_ptr<TGIFImage> image = LoadDecodedGif(args[0]);
    const std::filesystem::path directory(args[1]);
    std::filesystem::create_directories(directory);
    TFrameComposer composer;
    std::vector<std::uint8_t> rgba;
    for (int index = 0; index < image->Count(); ++index) {
        TColor key = clNone;
        const TBitmap& screen = composer.ComposeFrame(*image, index, key, true);
        CompositionToRGBA(screen, rgba);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", index + 1);
        WritePng(directory / name, screen.Width(), screen.Height(), rgba);
    }
    return 0;
}

const bool Registered = RegisterCommand({"frames", "IN.gif OUTDIR", &Run,
                                         "Writes the screen as the player shows it at each frame to OUTDIR as "
                                         "RGBA PNG files\nframe-0001.png, frame-0002.png, ..."});

} // namespace

} // namespace vv::tool
