// vavavezo set IN OUT [options]: changes properties of the animation and of
// its frames; frames keep their compressed data.
#include "CommandArguments.h"
#include "CommandTable.h"
#include "GifInspection.h"

#include <optional>

namespace vv::tool {

namespace {

// Options left empty were not given on the command line, and the matching property stays as it was
// read.
struct TSetOptions {
    std::vector<std::string> Files;
    std::optional<std::string> Frames; // none: every frame
    std::optional<long> DelayHundredths;
    std::optional<int> Disposal;
    std::optional<std::string> FrameComment;
    // This flag is kept apart from Loop because an empty Loop means --no-loop. Without the flag,
    // that could not be told from leaving the loop alone.
    bool SetsLoop = false;
    std::optional<long> Loop; // repeat count; none: plays once
    std::optional<std::string> Comment;

    bool ChangesFrames() const { return DelayHundredths || Disposal || FrameComment; }
    bool ChangesSomething() const { return ChangesFrames() || SetsLoop || Comment; }
};

// Fills options from the arguments; an empty text, or what is wrong.
std::string ParseArguments(const TArguments& args, TSetOptions& options) {
    // Later options override earlier ones, so "--loop 3 --no-loop" ends with no loop.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A value option given as the last argument fails this test. It then falls through to the
        // final branch and is reported as unexpected, because it starts with '-'.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--frames" && hasValue) {
            options.Frames = args[++i];
        } else if (arg == "--delay" && hasValue) {
            // The limit keeps the value ×10 within 16 bits: 6553 becomes 65530 ms, while 6554
            // would give 65540 and overflow.
            options.DelayHundredths = NumberIn(args[++i], 6553); // the model keeps milliseconds in 16 bits
            if (!options.DelayHundredths) return "--delay takes hundredths of a second from 0 to 6553";
        } else if (arg == "--disposal" && hasValue) {
            options.Disposal = DisposalNamed(args[++i]);
            if (!options.Disposal) return std::string("--disposal takes ") + DisposalNames;
        } else if (arg == "--frame-comment" && hasValue) {
            options.FrameComment = args[++i];
        } else if (arg == "--loop" && hasValue) {
            // SetsLoop is set before the count is checked. A bad count returns an error anyway, so
            // the flag is never used in that case.
            options.SetsLoop = true;
            options.Loop = NumberIn(args[++i], 30000);
            if (!options.Loop) return "--loop takes a repeat count from 0 (forever) to 30000";
        } else if (arg == "--no-loop") {
            options.SetsLoop = true;
            options.Loop.reset();
        } else if (arg == "--comment" && hasValue) {
            options.Comment = args[++i];
        } else if (!arg.empty() && arg[0] != '-') {
            options.Files.push_back(arg);
        } else {
            return "unexpected argument \"" + arg + "\"";
        }
    }
    // Every option is checked first, so a missing file name is reported only after all the options
    // have been parsed.
    if (options.Files.size() != 2) return "IN.gif and OUT.gif are needed";
    if (!options.ChangesSomething()) return "nothing to set";
    // A --frames option on its own would change nothing, so it is refused rather than ignored.
    if (options.Frames && !options.ChangesFrames())
        return "--frames chooses the frames of --delay, --disposal and --frame-comment";
    return {};
}

// Comment lines of a text: its lines, each in sub-blocks of at most 255 bytes.
TStrings CommentLines(const std::string& text) {
    // A GIF comment sub-block holds at most 255 bytes, so each line is cut to that size. A
    // 600-byte line becomes pieces of 255, 255 and 90. Empty lines add no block, and an empty text
    // yields no blocks at all, which removes the comment.
    TStrings lines;
    lines.SetText(text);
    TStrings blocks;
    for (const std::string& line : lines)
        for (std::size_t start = 0; start < line.size(); start += 255) blocks.Add(line.substr(start, 255));
    return blocks;
}

// The frames to change come from --frames when it is given, and otherwise every frame is changed.
int Change(TGIFImage& image, const TSetOptions& options) {
    std::vector<int> frames;
    if (options.Frames) {
        std::string problem;
        const auto chosen = FramesIn(*options.Frames, image.Count(), problem);
        // The error is returned from inside the RewriteGif callback, so the usage error comes from
        // there.
        if (!chosen) return UsageError("set", problem);
        frames = *chosen;
    } else {
        for (int i = 0; i < image.Count(); ++i) frames.push_back(i);
    }
    for (const int index : frames) {
        TGIFFrame& frame = *image.Frames(index);
        // The model keeps milliseconds, so hundredths are multiplied by ten: 250 becomes 2500 ms.
        if (options.DelayHundredths) frame.SetDelay(static_cast<std::uint16_t>(*options.DelayHundredths * 10));
        if (options.Disposal) frame.SetUndrawMethod(static_cast<std::uint8_t>(*options.Disposal));
        if (options.FrameComment) frame.SetFrameComment(CommentLines(*options.FrameComment));
    }
    if (options.SetsLoop) {
        // --no-loop only turns looping off. The stored repeat count is changed only when a count
        // is given.
        image.SetLooping(options.Loop.has_value());
        if (options.Loop) image.SetRepeatCount(static_cast<std::uint16_t>(*options.Loop));
    }
    if (options.Comment) image.SetTrailingComment(CommentLines(*options.Comment));
    return 0;
}

// Parsing errors end the run before the input is read, so a bad option never touches either file.
int Run(const TArguments& args) {
    TSetOptions options;
    const std::string problem = ParseArguments(args, options);
    if (!problem.empty()) return UsageError("set", problem);
    return RewriteGif(options.Files[0], options.Files[1], [&](TGIFImage& image) { return Change(image, options); });
}

const bool Registered = RegisterCommand(
    {"set",
     "IN.gif OUT.gif [--frames FRAMES] [--delay CS] [--disposal none|background|previous] "
     "[--frame-comment TEXT] [--loop N|--no-loop] [--comment TEXT]",
     &Run,
     "Writes IN.gif to OUT.gif with the properties given changed; everything else stays, and\n"
     "frames keep their compressed data byte for byte.\n"
     "  --frames FRAMES       the frames that --delay, --disposal and --frame-comment change\n"
     "                        (numbered from 0 as info and dump show them, like 1-3,7; all by default)\n"
     "  --delay CS            how long each frame shows, in hundredths of a second (0 to 6553)\n"
     "  --disposal D          what becomes of the frame before the next one: none (it stays),\n"
     "                        background (its area is cleared) or previous (what was there returns)\n"
     "  --frame-comment TEXT  the frames' comment; an empty TEXT removes it\n"
     "  --loop N              repeat N times, 0 for forever; --no-loop plays once\n"
     "  --comment TEXT        the animation's comment, after the last frame; an empty TEXT removes it"});

} // namespace

} // namespace vv::tool
