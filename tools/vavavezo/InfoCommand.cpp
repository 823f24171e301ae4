// vavavezo info [--decode] FILE: a readable summary of a GIF file. Without
// --decode only the blocks are read, not the pixels: damage inside the
// compressed data shows only when they are decoded.
#include "CommandTable.h"
#include "GifInspection.h"
#include "GifOutline.h"

#include <cstdio>

namespace vv::tool {

namespace {

// Methods 0 to 3 are looked up by name, so 2 prints "Restore Background"; any larger value prints
// as its number, for example 5 as "method 5".
std::string DisposalText(int method) {
    static const char* const names[] = {"Undefined", "Leave", "Restore Background", "Restore Previous"};
    return method < 4 ? names[method] : "method " + std::to_string(method);
}

// clNone, the frame or image having no such colour, prints as "none". Any other colour goes
// through ColorToRGB first, so the three channels can be read. The buffer holds '#', six hex
// digits and the terminator.
std::string HexColor(TColor color) {
    if (color == clNone) return "none";
    char text[8];
    const TColor rgb = ColorToRGB(color);
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return text;
}

// Comment lines on one line each, with line breaks shown as spaces.
void PrintLines(const char* indent, const TStrings& lines) {
    // Each line is taken by value, so replacing its breaks with spaces leaves the stored comment
    // unchanged. A line holding "a\r\nb" prints as "a  b".
    for (std::string line : lines) {
        for (char& c : line)
            if (c == '\r' || c == '\n' || c == '\0') c = ' ';
        std::printf("%s%s\n", indent, line.c_str());
    }
}

// The --decode flag may stand anywhere among the arguments; every other argument counts as a file
// name.
int Run(const TArguments& args) {
    bool decode = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--decode")
            decode = true;
        else
            files.push_back(arg);
    }
    // Exactly one name is accepted, and it must not start with '-'. An unknown option such as "-x"
    // therefore counts as a usage error, with exit code 2.
    if (files.size() != 1 || files[0].empty() || files[0][0] == '-') {
        std::fprintf(stderr, "usage: vavavezo info [--decode] FILE\n");
        return 2;
    }
    const std::unique_ptr<TGIFImage> image = decode ? LoadDecodedGif(files[0]) : LoadGifOutline(files[0]);
    const auto damaged = [decode](const TGIFFrame& frame) { return decode ? frame.Damaged() : OutlineDamaged(frame); };
    bool anyDamaged = false;
    const TGIFData& global = *image->GlobalData();
    std::printf("File: %s\n", files[0].c_str());
    std::printf("Version: GIF%s\n", GIFVersionText(image->Standard()));
    std::printf("Logical screen: %d x %d\n", image->ScreenWidth(), image->ScreenHeight());
    if (global.FGlobalColors.Count > 0)
        std::printf("Global colour table: %d colours\n", global.FGlobalColors.Count);
    else
        std::printf("Global colour table: none\n");
    std::printf("Background: %s\n", HexColor(image->BackgroundColor()).c_str());
    if (!image->Looping())
        std::printf("Loop: none\n");
    else if (image->RepeatCount() == 0)
        std::printf("Loop: forever\n");
    else
        std::printf("Loop: %d times\n", image->RepeatCount());
    std::printf("Frames: %d\n", image->Count());
    for (int i = 0; i < image->Count(); ++i) {
        TGIFFrame& frame = *image->Frames(i);
        const TGIFItem& item = *frame.ItemData();
        // Once a damaged frame has been seen, the short-circuit skips this test. The per-frame ";
        // damaged" text below still tests each frame.
        anyDamaged = anyDamaged || damaged(frame);
        // The string built for a local table is a temporary that lives until this printf returns,
        // so its c_str stays valid for the call. Frames are numbered from 0, the numbering the
        // move and set commands take.
        std::printf("  Frame %d: %d x %d at %d,%d; delay %d ms; disposal %s; transparent %s; %s%s%s\n", i,
                    item.FDimensions.X, item.FDimensions.Y, frame.Origin().X, frame.Origin().Y, frame.Delay(),
                    DisposalText(frame.UndrawMethod()).c_str(), HexColor(frame.TransparentColor()).c_str(),
                    frame.UsesLocalTable()
                        ? ("local colour table of " + std::to_string(item.FColors.Count) + " colours").c_str()
                        : "global colour table",
                    frame.RowsInterlaced() ? "; interlaced" : "", damaged(frame) ? "; damaged" : "");
        if (const TStrings* comment = frame.FindFrameComment()) {
            std::printf("    Comment:\n");
            PrintLines("      ", *comment);
        }
    }
    if (image->TrailingComment().Count() > 0) {
        std::printf("Trailing comment:\n");
        PrintLines("  ", image->TrailingComment());
    }
    // Without --decode, a clean result only covers the blocks. The message says so rather than
    // claiming "no".
    if (anyDamaged)
        std::printf("Damaged: yes\n");
    else if (decode)
        std::printf("Damaged: no\n");
    else
        std::printf("Damaged: none seen in the blocks (pixels not decoded; --decode checks them)\n");
    return 0;
}

// RegisterCommand runs when this constant is initialised; the value itself is not read here.
const bool Registered =
    RegisterCommand({"info", "[--decode] FILE", &Run,
                     "Prints a readable summary of a GIF file: version, screen, colour tables, background,\n"
                     "loop, and each frame's size, place, delay, disposal, transparent colour and comment.\n"
                     "It reads the blocks of the file but not its pixels, so memory stays small: it shows\n"
                     "frames whose data are cut short or start with a wrong code size as damaged, and with\n"
                     "--decode it decodes every frame and shows damage inside the compressed data too."});

} // namespace

} // namespace vv::tool
