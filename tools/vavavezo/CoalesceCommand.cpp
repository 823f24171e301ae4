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

const bool Registered = RegisterCommand({"coalesce", "IN.gif OUT.gif", &Run});

} // namespace

} // namespace vv::tool
