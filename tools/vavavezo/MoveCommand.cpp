// vavavezo move IN OUT FROM TO: moves one frame to another place in the order.
#include "CommandArguments.h"
#include "CommandTable.h"
#include "GifInspection.h"

namespace vv::tool {

namespace {

// Exactly four plain arguments are required, in the order IN, OUT, FROM, TO.
int Run(const TArguments& args) {
    if (!ArePlainArguments(args, 4)) return UsageError("move", "IN.gif, OUT.gif, FROM and TO are needed");
    return RewriteGif(args[0], args[1], [&](TGIFImage& image) {
        std::string problem;
        const auto from = FramesIn(args[2], image.Count(), problem);
        // If FROM failed, TO is set to FROM's empty result, so the message in problem reports
        // FROM's error.
        const auto to = from ? FramesIn(args[3], image.Count(), problem) : from;
        if (!to) return UsageError("move", problem);
        // FramesIn also accepts lists and ranges. "2-4" gives three frames, for example, and is
        // rejected here.
        if (from->size() != 1 || to->size() != 1) return UsageError("move", "FROM and TO are single frame numbers");
        image.MoveFrame(from->front(), to->front());
        return 0;
    });
}

const bool Registered =
    RegisterCommand({"move", "IN.gif OUT.gif FROM TO", &Run,
                     "Writes IN.gif to OUT.gif with frame FROM taken out and put back so that it becomes\n"
                     "frame TO. Frames are numbered from 0, as info and dump show them."});

} // namespace

} // namespace vv::tool
