// Reading a GIF without its pixels gives the model the codec reads from the
// whole file: every property, every frame, the same damage marks and the
// same failures, for fixtures cut at every byte and for the shared test files.
#include "GifOutline.h"
#include "GifInspection.h"
#include "GifTestSupport.h"
#include "SharedData.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vv::test {
namespace {

namespace fs = std::filesystem;

std::string Lines(const TStrings& lines) {
    std::string text;
    // Each line is bracketed, so {"a", ""} gives "[a][]": empty lines stay visible, and an empty
    // list gives "".
    for (const std::string& line : lines) text += "[" + line + "]";
    return text;
}

// Everything a reader of the blocks learns, one frame a line.
std::string Describe(const TGIFImage& image) {
    // Both loads are reduced to this text and compared, so any differing field shows up as a
    // difference in the text.
    std::ostringstream out;
    const TGIFData& global = *image.GlobalData();
    out << GIFVersionText(image.Standard()) << " screen " << image.ScreenWidth() << "x" << image.ScreenHeight()
        << " background " << image.BackgroundColor() << " index " << image.BackgroundIndex() << " loop "
        << image.Looping() << "/" << image.RepeatCount() << " global " << global.FGlobalColors.Count << " trailing "
        << Lines(image.TrailingComment()) << "\n";
    for (int c = 0; c < global.FGlobalColors.Count; ++c) {
        const TGIFTriple& e = global.FGlobalColors.Entries[std::size_t(c)];
        out << int(e.Red) << "," << int(e.Green) << "," << int(e.Blue) << " ";
    }
    for (int i = 0; i < image.Count(); ++i) {
        const TGIFFrame& frame = *image.Frames(i);
        const TGIFItem& item = *frame.ItemData();
        out << "\nframe " << i << " at " << frame.Origin().X << "," << frame.Origin().Y << " size "
            << item.FDimensions.X << "x" << item.FDimensions.Y << " bits " << int(item.FColorBits) << " delay "
            << frame.Delay() << " disposal " << int(frame.UndrawMethod()) << " key " << frame.TransparentColor() << "/"
            << frame.TransparentIndex() << " local " << frame.UsesLocalTable() << "/" << item.FColors.Count
            << " interlaced " << frame.RowsInterlaced() << " damaged " << frame.Damaged() << " comment "
            << (frame.FindFrameComment() ? Lines(*frame.FindFrameComment()) : "-");
    }
    return out.str();
}

// The description of a load, or its failure.
template <typename Load> std::string Outcome(Load load) {
    // A failure becomes text too. The two readers must therefore fail on the same files, with the
    // same message.
    try {
        return Describe(*load());
    } catch (const std::exception& e) {
        return std::string("fails: ") + e.what();
    }
}

void ExpectSameAsWholeRead(const std::string& file) {
    EXPECT_EQ(Outcome([&] { return tool::LoadGifOutline(file); }), Outcome([&] { return tool::LoadGif(file); }))
        << file;
}

class GifOutline : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time apart; each
        // test writes this one file again.
        FFile = fs::temp_directory_path() / ("vavavezo-outline-" + std::to_string(::getpid()) + ".gif");
    }
    void TearDown() override { fs::remove(FFile); }
    std::string Write(const Bytes& bytes) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is read.
        std::ofstream(FFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return FFile.string();
    }
    fs::path FFile;
};

TEST_F(GifOutline, AgreesWithTheWholeReadAtEveryCut) {
    const Bytes noise = [] {
        std::vector<std::uint8_t> pixels(20 * 15); // data of two sub-blocks
        // The formula makes neighbouring bytes differ, so the compressed data do not shrink to a
        // single short block.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 37 + i / 7) & 0xFF);
        return PlainLzw(pixels, 8);
    }();
    const Bytes fixtures[] = {
        // Extensions of every kind, a local table, interlacing, comments around frames.
        GifBuilder()
            .Screen(50, 40, 2, 1, {{10, 20, 30}, {255, 255, 255}, {1, 2, 3}, {4, 5, 6}})
            .Application("NETSCAPE2.0", {1, 3, 0})
            .Control(0x09, 10, 2)
            .Comment({"hi"})
            .Image(1, 1, 2, 2, PlainLzw({0, 1, 2, 3}, 2))
            .PlainText()
            .Control(0x04, 7, 0)
            .Image(0, 0, 3, 1, PlainLzw({1, 1, 0}, 2), 1, true)
            .Image(4, 3, 20, 15, noise, 8)
            .Comment({"bye", "now"})
            .Trailer()
            .Data(),
        // Data without their terminator, zero bytes between blocks, junk after a frame.
        GifBuilder("GIF87a")
            .Screen(4, 4, 1)
            .Image(0, 0, 4, 4, Bytes{2, 3, 0x8C, 0x2D, 0x99})
            .Raw({0, 0})
            .Image(0, 0, 2, 2, PlainLzw({1, 0, 1, 0}, 2))
            .Raw({'x', ','})
            .Data(),
        // A wrong code size and an unknown extension label.
        GifBuilder().Screen(2, 2, 1).Image(0, 0, 2, 2, Bytes{12, 1, 0, 0}).Raw({'!', 0x42, 0}).Data(),
    };
    // Every prefix is read both ways, from the empty file to the whole fixture: a fixture of N
    // bytes gives N + 1 files.
    for (const Bytes& fixture : fixtures)
        for (std::size_t size = 0; size <= fixture.size(); ++size)
            ExpectSameAsWholeRead(Write(Bytes(fixture.begin(), fixture.begin() + std::ptrdiff_t(size))));
}

TEST_F(GifOutline, ShowsDamageItCanSeeWithoutDecoding) {
    struct Case {
        const char* what;
        Bytes gif;
        bool damaged;
    };
    const Case cases[] = {
        {"whole", GifBuilder().Screen(2, 2, 1).Image(0, 0, 2, 2, PlainLzw({0, 1, 1, 0}, 2)).Trailer().Data(), false},
        {"cut inside a sub-block", GifBuilder().Screen(2, 2, 1).Image(0, 0, 2, 2, Bytes{2, 9, 0x8C}).Data(), true},
        {"code size 12", GifBuilder().Screen(2, 2, 1).Image(0, 0, 2, 2, Bytes{12, 1, 0, 0}).Trailer().Data(), true},
        {"code size 1", GifBuilder().Screen(2, 2, 1).Image(0, 0, 2, 2, Bytes{1, 1, 0, 0}).Trailer().Data(), true},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<TGIFImage> outline = tool::LoadGifOutline(Write(c.gif));
        // ASSERT ends the test here, so Frames(0) is never read from an outline that has no frame.
        ASSERT_EQ(outline->Count(), 1) << c.what;
        EXPECT_EQ(tool::OutlineDamaged(*outline->Frames(0)), c.damaged) << c.what;
        // Whatever the outline sees, decoding sees too.
        const std::unique_ptr<TGIFImage> decoded = tool::LoadDecodedGif(FFile.string());
        EXPECT_EQ(decoded->Frames(0)->Damaged(), c.damaged) << c.what;
    }
}

TEST_F(GifOutline, AgreesWithTheWholeReadOnTheSharedFiles) {
    VV_NEED_SHARED_DATA("conformance");
    int files = 0;
    // The walk goes through subfolders and compares only .gif files.
    for (const auto& entry : fs::recursive_directory_iterator(SharedDataPath("conformance"))) {
        if (entry.path().extension() != ".gif") continue;
        ExpectSameAsWholeRead(entry.path().string());
        ++files;
    }
    // This fails the test if the folder exists but holds no .gif files, since the test would
    // otherwise pass without checking anything.
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace vv::test
