// The composed frames of the shared GIF conformance suite against the pixels
// it expects (what a browser composes). A browser leaves unpainted and
// cleared areas transparent; our player fills them with its background, which
// is transparent only when the image's current frame has a transparent
// colour. The cases where the two rules part are listed with their reasons.
#include "SharedData.h"
#include "player/core/FrameComposer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vv {
namespace {

// Holds the TESTS list, one .conf and one .gif per case, and the pixel files those .conf files
// name by paths relative to this directory.
const std::filesystem::path SuiteDir = test::SharedDataPath("conformance/gif-test-suite");

// Cases whose expected pixels differ from our composition by design.
const std::map<std::string, const char*> DifferByDesign = {
    {"dispose-restore-background",
     "the cleared area is transparent in a browser; we fill it with the window colour, as no "
     "frame of the image is transparent"},
    {"image-inside-bg", "the area outside the frame is transparent in a browser; we fill it with the window colour"},
    {"image-overlap-bg", "the area outside the frame is transparent in a browser; we fill it with the window colour"},
    {"image-outside-bg", "the screen no frame paints is transparent in a browser; we fill it with the window colour"},
    {"missing-pixels",
     "pixels the data leave out are transparent in a browser; our decoder gives them index 0 and shows them"},
    // Not by design: the LZW decoder reports this full code table (no clear
    // code after 4095 codes) as damaged and leaves the picture black.
    {"max-codes", "decoder fault: a full code table is taken for damaged data"},
};

// Reads the key=value lines of one [section] of an INI-style file. Blank lines and lines starting
// with '#' are skipped, and keys and values are trimmed. For example, "  width = 16\r" under
// [config] gives {"width", "16"}. A repeated key keeps its last value. A file that cannot be
// opened gives an empty map.
std::map<std::string, std::string> ReadSection(const std::filesystem::path& file, const std::string& section) {
    std::ifstream in(file);
    std::map<std::string, std::string> values;
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // The name between the brackets: "[frame1]" gives "frame1".
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto equals = line.find('=');
        if (current != section || equals == std::string::npos) continue;
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            // Trailing '\r' is stripped along with spaces and tabs, so files with CRLF line
            // endings read the same.
            s.erase(s.find_last_not_of(" \t\r") + 1);
            return s;
        };
        values[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return values;
}

// Splits on commas, drops empty items and strips leading spaces. For example, "frame1, frame2"
// gives {"frame1", "frame2"}.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) items.push_back(item.substr(item.find_first_not_of(' ')));
    return items;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

// One case name for each line of TESTS that is neither empty nor a '#' comment.
std::vector<std::string> SuiteCases() {
    std::vector<std::string> cases;
    std::ifstream in(SuiteDir / "TESTS");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') cases.push_back(line);
    return cases;
}

// Empty when the composition matches, else a description of the first mismatch.
std::string CompareCase(const std::string& name) {
    const auto config = ReadSection(SuiteDir / (name + ".conf"), "config");
    // A missing frames key counts as an empty list, whereas config.at throws when width or height
    // is missing, which the test turns into a failure message.
    const std::vector<std::string> frames = SplitCommas(config.count("frames") ? config.at("frames") : "");
    // Cases with an empty screen or no frames have nothing to compare, and count as matching.
    if (config.at("width") == "0" || config.at("height") == "0" || frames.empty()) return {};

    const std::vector<std::uint8_t> bytes = ReadFile(SuiteDir / (name + ".gif"));
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    TGIFImage image;
    image.LoadFromStream(stream);
    if (image.Count() != static_cast<int>(frames.size()))
        return "frame count " + std::to_string(image.Count()) + " instead of " + std::to_string(frames.size());
    const int width = std::stoi(config.at("width")), height = std::stoi(config.at("height"));
    if (image.ScreenWidth() != width || image.ScreenHeight() != height)
        return "screen " + std::to_string(image.ScreenWidth()) + "x" + std::to_string(image.ScreenHeight());

    // One composer serves all the frames, so each frame after the first may be built incrementally
    // on the previous composition, as a player would do it.
    TFrameComposer composer;
    std::vector<std::uint8_t> ours;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        TColor key = clNone;
        // Composed with transparency on. The result comes back as four RGBA bytes per pixel, row
        // by row, which is the layout of the expected files.
        CompositionToRGBA(composer.ComposeFrame(image, static_cast<int>(f), key, true), ours);
        const std::vector<std::uint8_t> expected =
            ReadFile(SuiteDir / ReadSection(SuiteDir / (name + ".conf"), frames[f]).at("pixels"));
        if (expected.size() != ours.size()) return "frame " + std::to_string(f) + ": size differs";
        for (std::size_t p = 0; p < expected.size(); p += 4) {
            const bool expectedClear = expected[p + 3] == 0, oursClear = ours[p + 3] == 0;
            // Where the expected alpha is 0, only our alpha is checked and the colour is ignored.
            // Elsewhere our alpha must be non-zero and the first three bytes must be equal, so
            // alpha values of 128 and 255 both pass.
            const bool same =
                expectedClear ? oursClear : !oursClear && std::equal(&ours[p], &ours[p + 3], &expected[p]);
            if (!same)
                return "frame " + std::to_string(f) + " pixel " + std::to_string(p / 4 % width) + "," +
                       std::to_string(p / 4 / width);
        }
    }
    return {};
}

TEST(ConformanceComposition, ComposedFramesMatchTheSuiteExceptWhereOurRulesDiffer) {
    VV_NEED_SHARED_DATA("conformance/gif-test-suite");
    const std::vector<std::string> cases = SuiteCases();
    // A lower bound so that an empty or missing TESTS file cannot pass with nothing compared.
    ASSERT_GT(cases.size(), 50u);
    int compared = 0;
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        std::string mismatch;
        try {
            mismatch = CompareCase(name);
        } catch (const std::exception& e) {
            // An exception from loading or from a config lookup becomes this case's mismatch, so
            // the remaining cases still run.
            mismatch = std::string("failed: ") + e.what();
        }
        if (DifferByDesign.count(name)) {
            // A listed case that starts to match fails here, so DifferByDesign cannot keep
            // outdated entries.
            EXPECT_FALSE(mismatch.empty()) << "listed as differing but matches now";
        } else {
            EXPECT_EQ(mismatch, "");
            ++compared;
        }
    }
    // Cases skipped for an empty screen still count here, since they return a match.
    EXPECT_GT(compared, 40);
}

} // namespace
} // namespace vv
