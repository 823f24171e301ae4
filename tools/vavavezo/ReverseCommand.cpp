// vavavezo reverse IN OUT: the frames in the opposite order.
#include "CommandArguments.h"
#include "CommandTable.h"
#include "GifInspection.h"

namespace vv::tool {

namespace {

int Run(const TArguments& args) {
    if (!ArePlainArguments(args, 2)) return UsageError("reverse", "IN.gif and OUT.gif are needed");
    return RewriteGif(args[0], args[1], [](TGIFImage& image) {
        // The last frame goes first, the new last one second, and so on.
        for (int i = 0; i + 1 < image.Count(); ++i) image.MoveFrame(image.Count() - 1, i);
        return 0;
    });
}

const bool Registered = RegisterCommand({"reverse", "IN.gif OUT.gif", &Run,
                                         "Writes IN.gif to OUT.gif with its frames in the opposite order; each "
                                         "frame keeps its\nproperties and its compressed data."});

} // namespace

} // namespace vv::tool
