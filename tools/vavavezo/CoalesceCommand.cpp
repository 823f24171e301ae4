// vavavezo coalesce IN OUT: makes every frame a whole picture of the screen
// as it is shown (frames optimised to changed rectangles over transparency
// become editable one by one) and writes the result.
#include "CommandTable.h"
#include "GifInspection.h"

namespace vv::tool {

namespace {

int Run(const TArguments& args) {
    return ChangeGifFile(args, "coalesce", [](TGIFImage& image) { image.Coalesce(); });
}

const bool Registered = RegisterCommand({"coalesce", "IN.gif OUT.gif", &Run,
                                         "Writes IN.gif to OUT.gif with every frame a whole picture of the "
                                         "screen as browsers\nshow it, so that frames of an optimised "
                                         "animation can be deleted or moved one by one."});

} // namespace

} // namespace vv::tool
