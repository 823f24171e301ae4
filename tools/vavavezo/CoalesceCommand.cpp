// vavavezo coalesce IN OUT: makes every frame a whole picture of the screen
// as it is shown (frames optimised to changed rectangles over transparency
// become editable one by one) and writes the result.
#include "CommandTable.h"
#include "GifInspection.h"

#include <cstdio>

namespace vv::tool {

namespace {

int Run(const TArguments& args) {
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-') {
        std::fprintf(stderr, "usage: vavavezo coalesce IN.gif OUT.gif\n");
        return 2;
    }
    const std::unique_ptr<TGIFImage> image = LoadDecodedGif(args[0]);
    image->Coalesce();
    image->SaveToFile(args[1]);
    return 0;
}

const bool Registered = RegisterCommand({"coalesce", "IN.gif OUT.gif", &Run});

} // namespace

} // namespace vv::tool
