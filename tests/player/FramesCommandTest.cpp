// vavavezo frames: one RGBA PNG per frame holding the composed screen, with
// the composition's key colour transparent.
#include "ReferenceComposition.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vv::test {
namespace {

namespace fs = std::filesystem;

// Decodes a PNG file to 8-bit RGBA, four bytes per pixel and row by row. On failure it returns an
// empty vector and leaves width and height untouched.
std::vector<std::uint8_t> ReadPng(const fs::path& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    // The buffer size depends on the format, so the format must be set before the size is
    // computed.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows. There is no background colour to composite
    // over and no colour map.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

TEST(FramesCommand, WritesTheComposedScreenOfEveryFrameWithTheKeyTransparent) {
    // Frame 0 is transparent in blue, so blue is the key and the background.
    const std::vector<std::uint32_t> colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Red 3x3 at the origin, cleared after display, with blue (index 3) transparent.
    TFramePlan first = SolidFrame(0, 0, 3, 3, 1, 2, 3);
    // Entry 4 is (1,1), the centre of the 3x3 frame.
    first.Indices[4] = 3; // a hole in the middle
    // On a 5x4 screen, frame 1 is green 3x3 at (2,1) and restored to the previous screen. Frame 2
    // is a black pixel at (4,3).
    TGifPlan plan{5, 4, colors, 0, {first, SolidFrame(2, 1, 3, 3, 2, 3), SolidFrame(4, 3, 1, 1, 0)}};
    // The process id keeps concurrent runs from sharing a directory; removing it first clears
    // leftovers from an earlier run.
    const fs::path dir = fs::temp_directory_path() / ("vv-frames-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<std::uint8_t> gif = BuildGif(plan);
    std::ofstream(dir / "in.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), gif.size());

    const std::string command =
        std::string(VV_TOOL) + " frames " + (dir / "in.gif").string() + " " + (dir / "out").string();
    // The tool must exit with status 0 after writing the frames into dir/out.
    ASSERT_EQ(std::system(command.c_str()), 0);

    const TColor key = RGB(0, 0, 255);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        char name[32];
        // Files are numbered from 1 with four digits, so index 0 is read from frame-0001.png.
        std::snprintf(name, sizeof name, "frame-%04d.png", index + 1);
        int width = 0, height = 0;
        const std::vector<std::uint8_t> rgba = ReadPng(dir / "out" / name, width, height);
        ASSERT_EQ(width, 5);
        ASSERT_EQ(height, 4);
        // The reference screen filled with the key colour. The pixels that came out as the key are
        // the ones the PNG must leave transparent.
        const std::vector<TColor> expected = ReferenceScreen(plan, index, key);
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const std::uint8_t* px = &rgba[p * 4];
            EXPECT_EQ(RGB(px[0], px[1], px[2]), expected[p]) << p;
            EXPECT_EQ(px[3], expected[p] == key ? 0 : 255) << p;
        }
    }
    // Three frames give exactly three files.
    EXPECT_FALSE(fs::exists(dir / "out" / "frame-0004.png"));

    // A missing input file must make the tool fail. Its error output is discarded by the shell
    // redirection.
    EXPECT_NE(std::system((std::string(VV_TOOL) + " frames " + (dir / "missing.gif").string() + " " +
                           (dir / "none").string() + " 2>/dev/null")
                              .c_str()),
              0);
    fs::remove_all(dir);
}

} // namespace
} // namespace vv::test
