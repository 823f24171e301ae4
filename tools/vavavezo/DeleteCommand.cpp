// vavavezo delete IN OUT FRAMES: writes the animation without the frames named.
#include "CommandArguments.h"
#include "CommandTable.h"
#include "GifInspection.h"

namespace vv::tool {

namespace {

// Needs exactly three non-option arguments. Frames load undecoded, so the frames that stay keep
// their compressed data. A nonzero status from the lambda stops RewriteGif from writing OUT.
int Run(const TArguments& args) {
    if (!ArePlainArguments(args, 3)) return UsageError("delete", "IN.gif, OUT.gif and the frames are needed");
    return RewriteGif(args[0], args[1], [&](TGIFImage& image) {
        std::string problem;
        const auto frames = FramesIn(args[2], image.Count(), problem);
        if (!frames) return UsageError("delete", problem);
        // frames holds each number once, so its size equals Count only when every frame is named.
        if (static_cast<int>(frames->size()) == image.Count())
            return UsageError("delete", "that would delete every frame; an animation keeps at least one");
        // Deleting from the highest number down keeps the lower numbers valid: for 1,3, deleting 1
        // first would move the old frame 3 to 2.
        for (auto frame = frames->rbegin(); frame != frames->rend(); ++frame) image.DeleteFrame(*frame);
        return 0;
    });
}

const bool Registered =
    RegisterCommand({"delete", "IN.gif OUT.gif FRAMES", &Run,
                     "Writes IN.gif without the frames FRAMES to OUT.gif. Frames are numbered from 0, as info\n"
                     "and dump show them; FRAMES lists numbers and ranges, like 1-3,7. At least one frame\n"
                     "must stay. The other frames keep their compressed data byte for byte."});

} // namespace

} // namespace vv::tool
