// vavavezo optimize IN OUT [--level 1|2|3]: rewrites the animation so that
// each frame stores only what changes on the screen, every frame showing
// exactly the same picture, and writes the result.
#include "CommandTable.h"
#include "GifInspection.h"

#include <cstdio>

namespace vv::tool {

namespace {

void (*const Levels[])(TGIFImage&) = {
    [](TGIFImage& image) { image.Optimize(1); },
    [](TGIFImage& image) { image.Optimize(2); },
    [](TGIFImage& image) { image.Optimize(3); },
};

int Run(const TArguments& args) {
    TArguments files;
    int level = 3;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--level") {
            files.push_back(args[i]);
            continue;
        }
        const std::string value = i + 1 < args.size() ? args[++i] : std::string();
        if (value != "1" && value != "2" && value != "3") {
            std::fprintf(stderr, "vavavezo optimize: --level takes 1, 2 or 3\n");
            std::fprintf(stderr, "usage: vavavezo optimize IN.gif OUT.gif [--level 1|2|3]\n");
            return 2;
        }
        level = value[0] - '0';
    }
    return ChangeGifFile(files, "optimize", Levels[level - 1]);
}

const bool Registered = RegisterCommand({"optimize", "IN.gif OUT.gif [--level 1|2|3]", &Run});

} // namespace

} // namespace vv::tool
