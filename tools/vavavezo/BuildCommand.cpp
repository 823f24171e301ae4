// vavavezo build -o OUT.gif [--delay CS] [--loop N|--no-loop] [--method M] [--optimize] PICTURE...:
// an animation of the pictures in order, each inserted as the editor inserts
// a picture (pictures of more than 256 colours reduced by the method),
// optimised to frame differences when asked.
#include "CommandTable.h"

#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "formats/PictureFormats.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vv::tool {

namespace {

struct TMethodName {
    const char* Name;
    TColorDepthMethod Method;
};
constexpr TMethodName MethodNames[] = {
    {"frequency", TColorDepthMethod::cdFrequencyOfUse},
    {"quantizing", TColorDepthMethod::cdQuantizing},
    {"truncate784", TColorDepthMethod::cdTruncate784},
    {"truncate666", TColorDepthMethod::cdTruncate666},
    {"tripel", TColorDepthMethod::cdTripel},
    {"grayscale", TColorDepthMethod::cdGrayscale},
};

// A whole decimal number from 0 to max, or nothing.
std::optional<long> NumberIn(const std::string& text, long max) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > max) return {};
    return value;
}

struct TBuildOptions {
    std::string Output;
    long DelayHundredths = 0;
    std::optional<long> Loop; // repeat count; none: plays once
    TColorDepthMethod Method = TColorDepthMethod::cdFrequencyOfUse;
    bool Optimize = false;
    std::vector<std::string> Pictures;
};

// Fills options from the arguments; false after printing what is wrong.
bool ParseArguments(const TArguments& args, TBuildOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "-o" && hasValue) {
            options.Output = args[++i];
        } else if (arg == "--delay" && hasValue) {
            const auto delay = NumberIn(args[++i], 6553); // the model keeps milliseconds in 16 bits
            if (!delay) {
                std::fprintf(stderr, "vavavezo build: --delay takes hundredths of a second from 0 to 6553\n");
                return false;
            }
            options.DelayHundredths = *delay;
        } else if (arg == "--loop" && hasValue) {
            options.Loop = NumberIn(args[++i], 30000);
            if (!options.Loop) {
                std::fprintf(stderr, "vavavezo build: --loop takes a repeat count from 0 (forever) to 30000\n");
                return false;
            }
        } else if (arg == "--optimize") {
            options.Optimize = true;
        } else if (arg == "--no-loop") {
            options.Loop.reset();
        } else if (arg == "--method" && hasValue) {
            const std::string& name = args[++i];
            const TMethodName* found = nullptr;
            for (const TMethodName& method : MethodNames)
                if (name == method.Name) found = &method;
            if (!found) {
                std::fprintf(stderr, "vavavezo build: unknown method \"%s\"\n", name.c_str());
                return false;
            }
            options.Method = found->Method;
        } else if (!arg.empty() && arg[0] != '-') {
            options.Pictures.push_back(arg);
        } else {
            std::fprintf(stderr, "vavavezo build: unexpected argument \"%s\"\n", arg.c_str());
            return false;
        }
    }
    if (options.Output.empty() || options.Pictures.empty()) {
        std::fprintf(stderr, "vavavezo build: an output (-o OUT.gif) and at least one picture are needed\n");
        return false;
    }
    return true;
}

int Run(const TArguments& args) {
    TBuildOptions options;
    if (!ParseArguments(args, options)) {
        std::fprintf(
            stderr, "usage: vavavezo build %s\n",
            "-o OUT.gif [--delay CS] [--loop N|--no-loop] "
            "[--method frequency|quantizing|truncate784|truncate666|tripel|grayscale] [--optimize] PICTURE...");
        return 2;
    }
    RegisterPictureFormats();
    DefaultColorDepthMethod = options.Method;
    TGIFImage image;
    for (const std::string& fileName : options.Pictures) {
        TPicture picture;
        try {
            picture.LoadFromFile(fileName);
        } catch (const Exception& e) {
            throw Exception(fileName + ": " + e.what());
        }
        const int index = image.AddFrame(picture.Graphic());
        if (image.Frames(index)->Width() == 0) throw Exception(fileName + ": the picture is empty");
        image.Frames(index)->SetDelay(static_cast<std::uint16_t>(options.DelayHundredths * 10));
    }
    image.SetLooping(options.Loop.has_value());
    if (options.Loop) image.SetRepeatCount(static_cast<std::uint16_t>(*options.Loop));
    if (options.Optimize) {
        // Frames are optimised in the colours they are saved with.
        image.EncodeAll();
        image.Optimize();
    }
    image.SaveToFile(options.Output);
    return 0;
}

const bool Registered =
    RegisterCommand({"build",
                     "-o OUT.gif [--delay CS] [--loop N|--no-loop] "
                     "[--method frequency|quantizing|truncate784|truncate666|tripel|grayscale] [--optimize] PICTURE...",
                     &Run});

} // namespace

} // namespace vv::tool
