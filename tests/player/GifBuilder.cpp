/*
 * Builds GIF files in memory from plans for the player tests, and loads them back as TGIFImage
 * objects. BuildGif writes the plan through giflib: one screen descriptor with the global table,
 * then, for each frame, a graphics control extension, an image descriptor with an optional local
 * table, and its pixel rows. LoadGif chains BuildGif into LoadGifBytes, so a test can go from a
 * plan to a decoded image in one call. SolidFrame fills a frame plan with one index.
 * RandomAnimation derives a whole plan from a seed, so the same seed always gives the same
 * animation.
 */
#include "GifBuilder.h"

#include <gif_lib.h>

#include <random>
#include <set>
#include <stdexcept>
#include <string>

namespace vv::test {

namespace {

// giflib's output callback. UserData is the byte vector handed to EGifOpen. Returning the full
// length tells giflib that every byte was written.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Owns a giflib colour map built from 0xRRGGBB values; for example, 0xFF8000 becomes red 255,
// green 128, blue 0. An empty list leaves Map null, so the descriptor it is passed to gets no
// table.
struct ColorMap {
    explicit ColorMap(const std::vector<std::uint32_t>& colors) {
        if (colors.empty()) return;
        std::vector<GifColorType> entries;
        for (std::uint32_t c : colors)
            entries.push_back(GifColorType{GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
        Map = GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
        // GifMakeMapObject accepts only power-of-two counts; a table of 3 colours ends up here.
        if (!Map) throw std::runtime_error("colour count must be a power of two");
    }
    ~ColorMap() { GifFreeMapObject(Map); }
    ColorMapObject* Map = nullptr;
};

// Turns any giflib result other than GIF_OK into an exception naming the step, so BuildGif needs
// no error paths of its own.
void Check(int result, const char* what) {
    if (result != GIF_OK) throw std::runtime_error(std::string("giflib failed: ") + what);
}

} // namespace

// Every pixel gets the same index; for example, a 2x3 frame gets six copies. LocalColors stays
// empty, so the frame uses the global table.
TFramePlan SolidFrame(int left, int top, int width, int height, std::uint8_t index, int disposal, int transparentIndex,
                      int delayCs) {
    TFramePlan frame;
    frame.Left = left;
    frame.Top = top;
    frame.Width = width;
    frame.Height = height;
    frame.Indices.assign(static_cast<std::size_t>(width) * height, index);
    frame.Disposal = disposal;
    frame.TransparentIndex = transparentIndex;
    frame.DelayCs = delayCs;
    return frame;
}

std::vector<std::uint8_t> BuildGif(const TGifPlan& plan) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, WriteToVector, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    // Graphics control extensions belong to GIF89a, so the file is marked with that version.
    EGifSetGifVersion(gif, true);
    ColorMap global(plan.GlobalColors);
    Check(EGifPutScreenDesc(gif, plan.Width, plan.Height, 8, plan.BackgroundIndex, global.Map), "screen");
    for (const TFramePlan& frame : plan.Frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = frame.Disposal;
        control.UserInputFlag = false;
        control.DelayTime = frame.DelayCs;
        // A TransparentIndex of -1, as RandomAnimation leaves it and FrameComposerTest passes it,
        // is giflib's value for no transparent colour.
        control.TransparentColor = frame.TransparentIndex;
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), "control");
        ColorMap local(frame.LocalColors);
        // Frames are written non-interlaced, so rows go out from top to bottom, in the same order
        // as Indices.
        Check(EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, false, local.Map), "image");
        std::vector<GifPixelType> row(static_cast<std::size_t>(frame.Width));
        for (int y = 0; y < frame.Height; ++y) {
            for (int x = 0; x < frame.Width; ++x)
                row[static_cast<std::size_t>(x)] = frame.Indices[static_cast<std::size_t>(y) * frame.Width + x];
            Check(EGifPutLine(gif, row.data(), frame.Width), "pixels");
        }
        // giflib keeps a copy of the local table that it never frees.
        GifFreeMapObject(gif->Image.ColorMap);
        // Setting the pointer to null keeps later giflib calls from touching the table that was
        // just freed.
        gif->Image.ColorMap = nullptr;
    }
    // The trailer is written, and the handle released, only here; before this call the vector does
    // not hold a complete file.
    if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("EGifCloseFile failed");
    return bytes;
}

std::unique_ptr<TGIFImage> LoadGifBytes(const std::vector<std::uint8_t>& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Writing leaves the position at the end of the stream, so it is rewound before the image
    // reads it.
    stream.SetPosition(0);
    auto image = std::make_unique<TGIFImage>();
    image->LoadFromStream(stream);
    return image;
}

std::unique_ptr<TGIFImage> LoadGif(const TGifPlan& plan) { return LoadGifBytes(BuildGif(plan)); }

namespace {

// Distinct colours everywhere (keyed drawing works on colours, the GIF rules
// on indices: with distinct colours the two agree), none of them white.
std::vector<std::uint32_t> DistinctColors(std::mt19937& random, std::set<std::uint32_t>& used, int count) {
    std::vector<std::uint32_t> colors;
    while (static_cast<int>(colors.size()) < count) {
        const std::uint32_t c = random() & 0xFFFFFF;
        // `used` is shared by all calls for one animation, so no colour repeats across the global
        // and local tables. White is skipped because it is the window colour the composer fills
        // with when nothing is transparent.
        if (c == 0xFFFFFF || !used.insert(c).second) continue;
        colors.push_back(c);
    }
    return colors;
}

} // namespace

// With a fixed seed, mt19937 gives the same sequence every time. The screen is 12 to 20 pixels
// wide and 10 to 18 high, with 8 global colours and 6 to 11 frames.
TGifPlan RandomAnimation(unsigned seed) {
    std::mt19937 random(seed);
    std::set<std::uint32_t> used;
    TGifPlan plan;
    plan.Width = 12 + static_cast<int>(random() % 9);
    plan.Height = 10 + static_cast<int>(random() % 9);
    plan.GlobalColors = DistinctColors(random, used, 8);
    plan.BackgroundIndex = static_cast<int>(random() % 8);
    const int frames = 6 + static_cast<int>(random() % 6);
    for (int i = 0; i < frames; ++i) {
        TFramePlan frame;
        // About one frame in four covers the whole screen from the origin.
        const bool fullScreen = random() % 4 == 0;
        // Frames may stick out of the screen on the right and at the bottom.
        frame.Left = fullScreen ? 0 : static_cast<int>(random() % plan.Width);
        frame.Top = fullScreen ? 0 : static_cast<int>(random() % plan.Height);
        frame.Width = fullScreen ? plan.Width : 1 + static_cast<int>(random() % 10);
        frame.Height = fullScreen ? plan.Height : 1 + static_cast<int>(random() % 10);
        // Only the defined disposal values, 0 to 3, are drawn.
        frame.Disposal = static_cast<int>(random() % 4);
        // A full-screen opaque start frame restored to the previous screen
        // shows the background by design; the GIF rules would show what was
        // before it. Those cases have their own test.
        if (fullScreen && frame.Disposal == 3) frame.Disposal = 1;
        // About one frame in three gets its own 4-colour table. Its indices and transparent index
        // then stay below 4.
        if (random() % 3 == 0) frame.LocalColors = DistinctColors(random, used, 4);
        const int colors = frame.LocalColors.empty() ? 8 : 4;
        // Half the frames get a transparent index inside their active table.
        if (random() % 2 == 0) frame.TransparentIndex = static_cast<int>(random() % colors);
        frame.Indices.resize(static_cast<std::size_t>(frame.Width) * frame.Height);
        for (auto& index : frame.Indices) index = static_cast<std::uint8_t>(random() % colors);
        plan.Frames.push_back(frame);
    }
    return plan;
}

} // namespace vv::test
