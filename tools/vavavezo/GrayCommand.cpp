// vavavezo gray IN OUT: turns every frame, the global table and the
// background colour to gray and writes the result.
#include "CommandTable.h"
#include "GifInspection.h"

namespace vv::tool {

namespace {

int Run(const TArguments& args) {
    return ChangeGifFile(args, "gray", [](TGIFImage& image) { image.ConvertToGray(true); });
}

const bool Registered = RegisterCommand({"gray", "IN.gif OUT.gif", &Run,
                                         "Writes IN.gif to OUT.gif with every frame, colour table and the "
                                         "background in gray."});

} // namespace

} // namespace vv::tool
