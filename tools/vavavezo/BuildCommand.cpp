// vavavezo build -o OUT.gif [--delay CS] [--loop N|--no-loop] [--disposal D] [--method M] [--dither]
// [--shared-palette] [--optimize] PICTURE...: an animation of the pictures in
// order, each inserted as the editor inserts a picture (pictures of more than
// 256 colours reduced by the method, best quality unless told otherwise),
// optimised to frame differences when asked; a GIF file gives all its frames.
#include "CommandArguments.h"
#include "CommandTable.h"

#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "formats/PictureFormats.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"

#include <cstdio>
#include <optional>

namespace vv::tool {

namespace {

// One --method word and the colour reduction it selects. The lookup compares names exactly, so
// case matters.
struct TMethodName {
    const char* Name;
    TColorDepthMethod Method;
};
// The words --method accepts. The Usage text lists the same words by hand, so a new entry belongs
// in both.
constexpr TMethodName MethodNames[] = {
    {"frequency", TColorDepthMethod::cdFrequencyOfUse},
    {"quantizing", TColorDepthMethod::cdQuantizing},
    {"truncate784", TColorDepthMethod::cdTruncate784},
    {"truncate666", TColorDepthMethod::cdTruncate666},
    {"tripel", TColorDepthMethod::cdTripel},
    {"grayscale", TColorDepthMethod::cdGrayscale},
    {"best", TColorDepthMethod::cdBestQuality},
};

// The delay of a picture that is not a GIF file, in hundredths. It is multiplied by 10 when set,
// so 10 becomes 100.
constexpr std::uint16_t DefaultDelayHundredths = 10;

// Everything parsed from the command line. Each field starts at the behaviour used when its option
// is absent.
struct TBuildOptions {
    std::string Output;
    std::optional<long> DelayHundredths; // none: pictures show 10 cs, frames of GIF files keep theirs
    std::optional<long> Loop = 0;        // repeat count, 0 forever; none: plays once
    std::optional<int> Disposal;         // none: as inserted
    TColorDepthMethod Method = TColorDepthMethod::cdBestQuality;
    bool Dither = false;
    bool SharedPalette = false;
    bool Optimize = false;
    // Picture paths in command-line order, which becomes the frame order.
    std::vector<std::string> Pictures;
};

// Fills options from the arguments; false after printing what is wrong.
bool ParseArguments(const TArguments& args, TBuildOptions& options) {
    // Options may come in any order and repeat, and a later one overrides an earlier one, so
    // "--loop 3 --no-loop" plays once. An option that needs a value but comes last has hasValue
    // false and ends as an unexpected argument.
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
            // Kept in hundredths here; the ×10 happens when frames are set, so 6553 gives 65530,
            // which still fits in 16 bits.
            options.DelayHundredths = *delay;
        } else if (arg == "--loop" && hasValue) {
            // A rejected count leaves Loop empty. The return below stops parsing before that could
            // be read as "plays once".
            options.Loop = NumberIn(args[++i], 30000);
            if (!options.Loop) {
                std::fprintf(stderr, "vavavezo build: --loop takes a repeat count from 0 (forever) to 30000\n");
                return false;
            }
        } else if (arg == "--disposal" && hasValue) {
            options.Disposal = DisposalNamed(args[++i]);
            if (!options.Disposal) {
                std::fprintf(stderr, "vavavezo build: --disposal takes %s\n", DisposalNames);
                return false;
            }
        } else if (arg == "--optimize") {
            options.Optimize = true;
        } else if (arg == "--no-loop") {
            // --no-loop empties Loop; a later --loop N fills it again.
            options.Loop.reset();
        } else if (arg == "--method" && hasValue) {
            const std::string& name = args[++i];
            const TMethodName* found = nullptr;
            // There is no break, but the names are distinct, so at most one entry matches.
            for (const TMethodName& method : MethodNames)
                if (name == method.Name) found = &method;
            if (!found) {
                std::fprintf(stderr, "vavavezo build: unknown method \"%s\"\n", name.c_str());
                return false;
            }
            options.Method = found->Method;
        } else if (arg == "--dither") {
            options.Dither = true;
        } else if (arg == "--shared-palette") {
            options.SharedPalette = true;
        } else if (!arg.empty() && arg[0] != '-') {
            options.Pictures.push_back(arg);
        } else {
            std::fprintf(stderr, "vavavezo build: unexpected argument \"%s\"\n", arg.c_str());
            return false;
        }
    }
    // Checked after the loop, so options may follow the pictures.
    if (options.Output.empty() || options.Pictures.empty()) {
        std::fprintf(stderr, "vavavezo build: an output (-o OUT.gif) and at least one picture are needed\n");
        return false;
    }
    return true;
}

// With --shared-palette, bitmaps without transparency take one palette
// chosen over all of them and share the global table; other pictures are
// inserted as usual.
bool TakesSharedPalette(const TGraphic* graphic) {
    // A null graphic casts to null and is refused, as are empty bitmaps and transparent ones.
    const auto* bitmap = dynamic_cast<const TBitmap*>(graphic);
    return bitmap && !bitmap->Empty() && !bitmap->Transparent();
}

// Loads every picture just to choose the palette; Run loads them again to insert them. The vector
// is sized before loading and never grows, so the bitmap pointers into it stay valid until
// ChooseSharedPalette returns.
std::optional<TSharedPalette> ChoosePaletteOfPictures(const std::vector<std::string>& fileNames) {
    std::vector<TPicture> pictures(fileNames.size());
    std::vector<const TBitmap*> bitmaps;
    for (std::size_t i = 0; i < fileNames.size(); ++i) {
        try {
            pictures[i].LoadFromFile(fileNames[i]);
        } catch (const Exception& e) {
            // Rethrown with the file name, so the message says which picture failed.
            throw Exception(fileNames[i] + ": " + e.what());
        }
        if (TakesSharedPalette(pictures[i].Graphic()))
            bitmaps.push_back(static_cast<const TBitmap*>(pictures[i].Graphic()));
    }
    // With no eligible bitmap there is no shared palette, and Run inserts every picture as usual.
    if (bitmaps.empty()) return std::nullopt;
    return ChooseSharedPalette(bitmaps);
}

// Uses a plain AddFrame when there is no shared palette or the picture is not eligible. Otherwise
// it adds the bitmap mapped onto the palette, dithered if asked, and switches that frame to the
// global table.
void AddPicture(TGIFImage& image, const TGraphic* graphic, const std::optional<TSharedPalette>& palette, bool dither) {
    if (!palette || !TakesSharedPalette(graphic)) {
        image.AddFrame(graphic);
        return;
    }
    // The mapped bitmap is a temporary that lives to the end of this statement, long enough for
    // AddFrame. The returned index locates the new frame.
    const int index = image.AddFrame(MapBitmapToPalette(static_cast<const TBitmap&>(*graphic), *palette, dither).get());
    image.Frames(index)->ShareGlobalTable();
}

constexpr const char* Usage =
    "-o OUT.gif [--delay CS] [--loop N|--no-loop] [--disposal none|background|previous] "
    "[--method best|frequency|quantizing|truncate784|truncate666|tripel|grayscale] [--dither] [--shared-palette] "
    "[--optimize] PICTURE...";

// Returns 2 for a wrong command line and 0 after the file is written. Failures to load a picture
// leave as exceptions.
int Run(const TArguments& args) {
    TBuildOptions options;
    if (!ParseArguments(args, options)) {
        std::fprintf(stderr, "usage: vavavezo build %s\n", Usage);
        return 2;
    }
    RegisterPictureFormats();
    // The chosen method and dithering go into the library-wide defaults before any picture is
    // loaded or added below.
    DefaultColorDepthMethod = options.Method;
    DefaultDithering = options.Dither;
    const std::optional<TSharedPalette> sharedPalette =
        options.SharedPalette ? ChoosePaletteOfPictures(options.Pictures) : std::nullopt;
    TGIFImage image;
    for (const std::string& fileName : options.Pictures) {
        TPicture picture;
        try {
            picture.LoadFromFile(fileName);
        } catch (const Exception& e) {
            throw Exception(fileName + ": " + e.what());
        }
        // first is the index of this file's first frame. The overrides below touch only frames
        // from here on.
        const int first = image.Count();
        if (const auto* gif = dynamic_cast<const TGIFImage*>(picture.Graphic())) {
            // A GIF file contributes each of its frames as they are. Only other pictures get the
            // default delay.
            for (int i = 0; i < gif->Count(); ++i) image.AddFrame(gif->Frames(i));
        } else {
            AddPicture(image, picture.Graphic(), sharedPalette, options.Dither);
            // 10 hundredths × 10 gives 100, set only on the one frame a picture adds.
            image.Frames(first)->SetDelay(static_cast<std::uint16_t>(DefaultDelayHundredths * 10));
        }
        // A file that adds no frame, or whose first frame has width 0, is refused.
        if (image.Count() == first || image.Frames(first)->Width() == 0)
            throw Exception(fileName + ": the picture is empty");
        for (int i = first; i < image.Count(); ++i) {
            TGIFFrame& frame = *image.Frames(i);
            // --delay and --disposal override every frame of the file, GIF frames included;
            // --delay 5 sets 50.
            if (options.DelayHundredths) frame.SetDelay(static_cast<std::uint16_t>(*options.DelayHundredths * 10));
            if (options.Disposal) frame.SetUndrawMethod(static_cast<std::uint8_t>(*options.Disposal));
        }
    }
    // Looping is on unless --no-loop was given. The repeat count is written only with looping on,
    // and 0 means forever.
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

// The static initialiser runs RegisterCommand at start-up; nothing in this file reads the flag.
const bool Registered =
    RegisterCommand({"build", Usage, &Run,
                     "Writes an animation of the pictures, in order, to OUT.gif. Each picture (bmp, ico,\n"
                     "gif, jpg/jpeg, png) becomes a frame as the editor inserts it; a GIF file gives all its\n"
                     "frames with their delays, disposals, places and transparency.\n"
                     "  --delay CS     every frame shows CS hundredths of a second (0 to 6553); without it\n"
                     "                 pictures show 10 and frames of GIF files keep their own\n"
                     "  --loop N       repeat N times, 0 for forever (the default); --no-loop plays once\n"
                     "  --disposal D   what becomes of every frame before the next one: none (it stays),\n"
                     "                 background (its area is cleared) or previous (what was there returns)\n"
                     "  --method M     how pictures of more than 256 colours are reduced (best by default)\n"
                     "  --dither       diffuse the error of the reduction (Floyd-Steinberg)\n"
                     "  --shared-palette  one palette chosen over all the pictures, in the global table\n"
                     "  --optimize     store only what changes from frame to frame (as vavavezo optimize)"});

} // namespace

} // namespace vv::tool
