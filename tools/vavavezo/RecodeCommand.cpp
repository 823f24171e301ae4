// vavavezo recode IN OUT [--reencode]: reads a GIF and writes it again. Frames
// keep their compressed data, never decoded, unless --reencode decodes and
// encodes each anew.
#include "CommandTable.h"
#include "GifInspection.h"

#include <cstdio>

namespace vv::tool {

namespace {

int Run(const TArguments& args) {
    bool reencode = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--reencode")
            reencode = true;
        else if (!arg.empty() && arg[0] != '-')
            files.push_back(arg);
        else
            files.assign(3, std::string()); // an unknown option: a usage error
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: vavavezo recode IN.gif OUT.gif [--reencode]\n");
        return 2;
    }
    const std::unique_ptr<TGIFImage> image = reencode ? LoadDecodedGif(files[0]) : LoadGif(files[0]);
    if (reencode)
        for (int i = 0; i < image->Count(); ++i) image->Frames(i)->ItemData()->FEncoded.reset();
    image->SaveToFile(files[1]);
    return 0;
}

const bool Registered = RegisterCommand({"recode", "IN.gif OUT.gif [--reencode]", &Run,
                                         "Reads IN.gif and writes it to OUT.gif. Frames keep their compressed "
                                         "data byte for byte\nand are not decoded; with --reencode every frame "
                                         "is decoded and encoded anew."});

} // namespace

} // namespace vv::tool
