/*
 * Loads GIF files for the tool's commands and turns frames and colours into printable values; the
 * two change helpers wrap a load, an edit and a save. LoadGif leaves frames compressed,
 * LoadDecodedGif decodes them all at load, and FrameIndices unpacks a frame's decoded bitmap.
 */
#include "GifInspection.h"

#include "platform/core/Streams.h"

#include <cstdio>

namespace vv::tool {

std::unique_ptr<TGIFImage> LoadGif(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    auto image = std::make_unique<TGIFImage>();
    image->LoadGIF(file.Remaining(), file);
    image->SetSizesFromData(true);
    return image;
}

std::unique_ptr<TGIFImage> LoadDecodedGif(const std::string& fileName) {
    std::unique_ptr<TGIFImage> image = LoadGif(fileName);
    // The bitmap is discarded; the call only forces decoding now.
    for (int i = 0; i < image->Count(); ++i) image->Frames(i)->DecodedBitmap();
    return image;
}

std::vector<std::uint8_t> FrameIndices(TGIFFrame& frame) {
    const TBitmap& bitmap = frame.DecodedBitmap();
    const int bits = bitmap.BitsPerPixel();
    std::vector<std::uint8_t> indices;
    indices.reserve(static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        if (bits == 8) {
            indices.insert(indices.end(), row, row + bitmap.Width());
            continue;
        }
        for (int x = 0; x < bitmap.Width(); ++x) {
            // At 4 bits, an even x takes the high nibble of byte x/2. At 1 bit, x = 9 reads byte 1
            // at shift 6.
            const int shift = bits == 4 ? (x & 1 ? 0 : 4) : 7 - (x & 7);
            indices.push_back(static_cast<std::uint8_t>((row[x * bits / 8] >> shift) & ((1 << bits) - 1)));
        }
    }
    return indices;
}

std::string ColorText(TColor color) {
    if (color == clNone) return "none";
    // ColorToRGB resolves the value first, so the parts are plain red, green and blue.
    const TColor rgb = ColorToRGB(color);
    return std::to_string(GetRValue(rgb)) + " " + std::to_string(GetGValue(rgb)) + " " + std::to_string(GetBValue(rgb));
}

int ChangeGifFile(const std::vector<std::string>& args, const char* name, void (*change)(TGIFImage& image)) {
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-') {
        std::fprintf(stderr, "usage: vavavezo %s IN.gif OUT.gif\n", name);
        return 2;
    }
    // Load and save failures leave as exceptions, not as a status.
    const std::unique_ptr<TGIFImage> image = LoadDecodedGif(args[0]);
    change(*image);
    image->SaveToFile(args[1]);
    return 0;
}

int RewriteGif(const std::string& in, const std::string& out, const std::function<int(TGIFImage& image)>& change) {
    const std::unique_ptr<TGIFImage> image = LoadGif(in);
    const int status = change(*image);
    if (status == 0) image->SaveToFile(out);
    return status;
}

} // namespace vv::tool
