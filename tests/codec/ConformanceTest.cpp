// The shared GIF test data: the conformance suite with its expected pixels,
// and malformed files that must end in a clear error or a (damaged) image.
#include "GifTestSupport.h"
#include "SharedData.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vv::test {
namespace {

namespace fs = std::filesystem;

// Every suite file is looked up here: TESTS, then name.gif and name.conf for each case, and the
// pixel files each .conf names.
const fs::path SuiteDir = SharedDataPath("conformance/gif-test-suite");

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Strips spaces, tabs and carriage returns from both ends, so "  a b\r" becomes "a b". A string
// made only of those characters gives an empty result.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Reads "key = value" lines into sections. Keys before any header go into an unnamed section, and
// a repeated key keeps its last value. An unreadable file gives an empty map.
Ini ReadIni(const fs::path& path) {
    Ini ini;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // The header loses its first and last character, so "[config]" names section config.
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        // Only the first '=' splits the line, so "pixels = a=b" stores key pixels with value a=b.
        // Lines without '=' are dropped.
        if (eq != std::string::npos) ini[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    return ini;
}

// Splits on commas, trims each item and drops empty ones: "f1, ,f2" gives {f1, f2}, and an empty
// string gives no items.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!Trim(item).empty()) items.push_back(Trim(item));
    return items;
}

struct SuiteCase {
    std::string Name;
    bool CheckedBySuite; // the suite's own harness compares its pixels
};

// Each TESTS line names a case, and a leading '#' keeps the case but marks it as not checked by
// the suite. Lines whose .gif is absent are dropped, blank lines included.
std::vector<SuiteCase> SuiteCases() {
    std::vector<SuiteCase> cases;
    std::ifstream in(SuiteDir / "TESTS");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        const bool skipped = !line.empty() && line[0] == '#';
        if (skipped) line = line.substr(1);
        if (!line.empty() && fs::exists(SuiteDir / (line + ".gif"))) cases.push_back({line, !skipped});
    }
    return cases;
}

// Checked cases where the program's rules differ from a browser's, with the reason.
const std::map<std::string, std::string> DifferByDesign = {
    {"zero-width", "a zero-sized screen without frames loads as an empty image"},
    {"zero-height", "a zero-sized screen without frames loads as an empty image"},
    {"zero-size", "a zero-sized screen without frames loads as an empty image"},
    {"max-codes", "minimum code size 11 is outside 2 to 9: the frame decodes as damaged"},
};

// Loads one case of the suite and compares its frames with the expected colours.
void CheckSuiteCase(const SuiteCase& suiteCase) {
    const std::string name = suiteCase.Name;
    // at() throws std::out_of_range if the .conf has no config section or lacks width or height.
    // That fails the whole test, not just this case.
    const Ini conf = ReadIni(SuiteDir / (name + ".conf"));
    const auto& config = conf.at("config");
    const int width = std::stoi(config.at("width"));
    const int height = std::stoi(config.at("height"));
    // A .conf without a frames key gives an empty list.
    const std::vector<std::string> frames = SplitList(config.count("frames") ? config.at("frames") : "");

    TGIFImage image;
    std::string error;
    try {
        LoadBytes(image, ReadFile((SuiteDir / (name + ".gif")).string()));
        image.DecodeAll();
    } catch (const Exception& e) {
        error = e.what();
        // A refusal only passes if it carries a message. The case then goes on to the checks below
        // with the error recorded.
        EXPECT_NE(error, "");
    }
    // Cases the suite does not check, and those that differ by design, only
    // have to end in a clear error or an image (reaching here without a crash).
    if (!suiteCase.CheckedBySuite || DifferByDesign.count(name)) return;
    // A checked zero-sized case that is not in DifferByDesign must be refused.
    if (width == 0 || height == 0) {
        EXPECT_FALSE(error.empty()) << "a strict decoder refuses this file";
        return;
    }
    if (frames.empty()) return; // only "must not crash"
    // ASSERT returns from this function only, so a failing case stops here and the test's loop
    // moves on to the next case.
    ASSERT_EQ(error, "");
    // Each name in the frames list stands for one decoded frame, in order.
    ASSERT_EQ(image.Count(), static_cast<int>(frames.size()));

    for (int i = 0; i < image.Count(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // The frame's section in the .conf names a file of RGBA bytes covering the whole screen.
        const Bytes expected =
            ReadFile((SuiteDir / conf.at(frames[static_cast<std::size_t>(i)]).at("pixels")).string());
        // Four bytes per screen pixel, so a 3 x 2 screen needs 24 bytes.
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        TGIFFrame& frame = *image.Frames(i);
        const TBitmap& bitmap = frame.DecodedBitmap();
        int onScreen = 0, compared = 0, mismatches = 0;
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x) {
                // Frame pixels are shifted by the frame origin. Those past the right or bottom
                // edge of the screen are neither counted nor compared.
                const int sx = frame.Origin().X + x, sy = frame.Origin().Y + y;
                if (sx >= width || sy >= height) continue;
                ++onScreen;
                const TColor colour = bitmap.Pixel(x, y);
                // A pixel in the frame's transparent colour still counts as on screen but is not
                // compared.
                if (colour == frame.TransparentColor()) continue;
                // The data is row-major RGBA: with width 10, screen pixel (3, 2) starts at (2 * 10
                // + 3) * 4 = 92.
                const std::uint8_t* e = &expected[(static_cast<std::size_t>(sy) * width + sx) * 4];
                if (e[3] == 0) continue; // nothing painted there in the browser's view
                ++compared;
                // Every mismatch is counted, but only the first three are reported, and they are
                // reported in frame coordinates, not screen ones.
                if (RGB(e[0], e[1], e[2]) != colour && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << colour;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // An undamaged frame with no transparent colour that lands on screen must compare at least
        // one pixel. So an expected file with nothing painted there fails.
        if (onScreen > 0 && !frame.Damaged() && frame.TransparentColor() == clNone) {
            EXPECT_GT(compared, 0);
        }
    }
}

// One test for the whole suite: its cases come from the shared data, which a
// clone standing alone does not have.
TEST(GifTestSuite, EveryCaseLoadsWithTheExpectedFrameColours) {
    VV_NEED_SHARED_DATA("conformance/gif-test-suite");
    const std::vector<SuiteCase> cases = SuiteCases();
    // An absent TESTS file yields no cases, so this lower bound stops an empty or misplaced suite
    // from passing.
    EXPECT_GT(cases.size(), 50u);
    for (const SuiteCase& suiteCase : cases) {
        SCOPED_TRACE(suiteCase.Name);
        CheckSuiteCase(suiteCase);
    }
}

// Each .gif here must either throw an Exception with a message or load. A loaded image with frames
// is saved, read back, and must keep every frame's indices.
TEST(MalformedFiles, EndInAClearErrorOrAnImageThatSavesAndLoadsAgain) {
    VV_NEED_SHARED_DATA("conformance/malformed");
    const fs::path dir = SharedDataPath("conformance/malformed");
    int files = 0, refused = 0, damaged = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Files that are not .gif are skipped and not counted.
        if (entry.path().extension() != ".gif") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        TGIFImage image;
        try {
            LoadBytes(image, ReadFile(entry.path().string()));
            image.DecodeAll();
        } catch (const Exception& e) {
            EXPECT_STRNE(e.what(), "");
            ++refused;
            continue;
        }
        // Damaged() adds 1 or 0 to the tally recorded at the end.
        damaged += image.Damaged();
        if (image.Count() == 0) continue;
        TMemoryStream saved;
        image.SaveToStream(saved);
        // Rewind the stream, or the reload would start at the end of the saved data.
        saved.SetPosition(0);
        TGIFImage again;
        again.LoadFromStream(saved);
        again.DecodeAll();
        // A count mismatch stops the whole test, because the loop below would index past the
        // shorter image.
        ASSERT_EQ(again.Count(), image.Count());
        for (int i = 0; i < image.Count(); ++i)
            EXPECT_EQ(FrameIndices(*again.Frames(i)), FrameIndices(*image.Frames(i))) << "frame " << i;
    }
    // Requiring more than 250 files catches a missing or emptied folder.
    EXPECT_GT(files, 250);
    // RecordProperty adds both tallies to the test's report output.
    RecordProperty("refused", refused);
    RecordProperty("damaged", damaged);
}

} // namespace
} // namespace vv::test
