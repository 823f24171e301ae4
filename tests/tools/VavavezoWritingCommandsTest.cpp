// The writing commands of the vavavezo tool: build, recode, gray, coalesce and optimize. Their
// output is read with giflib and with our own reader; on failure the output
// file is left as it was.
#include "EncodingFixtures.h"
#include "GifTestSupport.h"
#include "GiflibOracle.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vv::test {
namespace {

namespace fs = std::filesystem;

class WritingCommands : public testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("vavavezo-writing-" + std::to_string(::getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string PathOf(const std::string& name) const { return (FDir / name).string(); }

    std::string WriteBitmap(const std::string& name, TBitmap& bitmap) {
        TMemoryStream stream;
        bitmap.SaveToStream(stream);
        return WriteBytes(name, Bytes(stream.Memory(), stream.Memory() + stream.DataSize()));
    }

    std::string WriteBytes(const std::string& name, const Bytes& bytes) {
        std::ofstream(FDir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return PathOf(name);
    }

    // Runs the tool; returns its exit status and keeps its error output.
    int Run(const std::string& arguments) {
        const fs::path err = FDir / "err.txt";
        const std::string command = std::string(VV_TOOL) + " " + arguments + " >/dev/null 2>" + err.string();
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        Err = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path FDir;
    std::string Err;
};

TEST_F(WritingCommands, BuildMakesAnAnimationOfThePictures) {
    auto indexed = IndexedBitmap(20, 10, 8);
    auto photo = RgbBitmap(30, 12);
    const std::string first = WriteBitmap("first.bmp", *indexed);
    const std::string second = WriteBitmap("second.bmp", *photo);
    ASSERT_EQ(Run("build -o " + PathOf("out.gif") + " --delay 25 --loop 3 " + first + " " + second), 0) << Err;

    auto read = ReadWithGiflib(ReadFile(PathOf("out.gif")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->LoopCount, 3);
    ASSERT_EQ(read->Frames.size(), 2u);
    EXPECT_EQ(read->Frames[0].DelayHundredths, 25);
    EXPECT_EQ(read->Frames[1].DelayHundredths, 25);
    EXPECT_EQ(read->Frames[1].Width, 30);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(read->Frames[0].Indices[std::size_t(y * 20 + x)], IndexAt(*indexed, x, y));
}

TEST_F(WritingCommands, BuildWithoutLoopPlaysOnceAndGrayscaleMethodGivesGrays) {
    auto photo = RgbBitmap(16, 16);
    const std::string picture = WriteBitmap("photo.bmp", *photo);
    ASSERT_EQ(Run("build --method grayscale --no-loop -o " + PathOf("gray.gif") + " " + picture), 0) << Err;
    auto read = ReadWithGiflib(ReadFile(PathOf("gray.gif")));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->LoopCount);
    ASSERT_FALSE(read->GlobalColors.empty());
    for (const GiflibColor& c : read->GlobalColors) ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue);
}

TEST_F(WritingCommands, FailuresLeaveTheOutputAsItWas) {
    auto indexed = IndexedBitmap(8, 8, 8);
    const std::string picture = WriteBitmap("ok.bmp", *indexed);
    const Bytes old = {'o', 'l', 'd'};
    const std::string out = WriteBytes("out.gif", old);
    const std::string broken = WriteBytes("broken.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1});

    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"build -o " + out + " " + picture + " " + PathOf("missing.bmp"), 1, "missing.bmp"},
        {"build -o " + out + " --method sepia " + picture, 2, "unknown method"},
        {"build -o " + out + " --delay 7000 " + picture, 2, "--delay"},
        {"build -o " + out, 2, "at least one picture"},
        {"build -o " + out + " " + PathOf("picture.xyz"), 1, "Unknown picture file extension"},
        {"recode " + broken + " " + out, 1, "vavavezo recode: "},
        {"recode " + picture + " " + out, 1, "Unknown GIF version"},
        {"gray " + PathOf("missing.gif") + " " + out, 1, "missing.gif"},
        {"gray " + broken, 2, "usage"},
        {"coalesce " + broken, 2, "usage: vavavezo coalesce"},
        {"coalesce " + broken + " " + out, 1, "vavavezo coalesce: "},
        {"optimize " + broken + " " + out + " --level 4", 2, "--level takes 1, 2 or 3"},
        {"optimize " + broken, 2, "usage: vavavezo optimize"},
        {"optimize " + broken + " " + out, 1, "vavavezo optimize: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.status) << c.arguments;
        EXPECT_NE(Err.find(c.message), std::string::npos) << c.arguments << ": " << Err;
        EXPECT_EQ(ReadFile(out), old) << c.arguments;
    }
}

TEST_F(WritingCommands, RecodeKeepsCompressedDataUnlessAskedToReencode) {
    TGIFImage source;
    source.AddFrame(IndexedBitmap(12, 7, 4).get());
    source.AddFrame(IndexedBitmap(9, 9, 8, 5).get());
    source.Frames(1)->SetDelay(300);
    const std::string in = WriteBytes("in.gif", SavedBytes(source));

    ASSERT_EQ(Run("recode " + in + " " + PathOf("same.gif")), 0) << Err;
    EXPECT_EQ(ReadFile(PathOf("same.gif")), ReadFile(in));

    ASSERT_EQ(Run("recode --reencode " + in + " " + PathOf("anew.gif")), 0) << Err;
    TGIFImage anew;
    LoadBytes(anew, ReadFile(PathOf("anew.gif")));
    ASSERT_EQ(anew.Count(), 2);
    EXPECT_EQ(anew.Frames(1)->Delay(), 300);
    for (int i = 0; i < 2; ++i) {
        TBitmap& before = source.Frames(i)->DecodedBitmap();
        TBitmap& after = anew.Frames(i)->DecodedBitmap();
        ASSERT_EQ(after.Width(), before.Width());
        for (int y = 0; y < before.Height(); ++y)
            for (int x = 0; x < before.Width(); ++x) ASSERT_EQ(after.Pixel(x, y), before.Pixel(x, y));
    }
}

TEST_F(WritingCommands, GrayWritesAGrayAnimation) {
    TGIFImage source;
    source.AddFrame(IndexedBitmap(12, 7, 4).get());
    source.AddFrame(IndexedBitmap(9, 9, 8, 5).get());
    const std::string in = WriteBytes("in.gif", SavedBytes(source));
    ASSERT_EQ(Run("gray " + in + " " + PathOf("gray.gif")), 0) << Err;
    auto read = ReadWithGiflib(ReadFile(PathOf("gray.gif")));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Frames.size(), 2u);
    for (const GiflibColor& c : read->GlobalColors) ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue);
    for (const GiflibColor& c : read->Frames[1].LocalColors) ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue);
}

TEST_F(WritingCommands, CoalesceWritesWholeFramesOfTheScreen) {
    // A 12 x 7 frame, then a 4 x 3 one at 5, 2 over it.
    TGIFImage source;
    source.AddFrame(IndexedBitmap(12, 7, 8).get());
    source.AddFrame(IndexedBitmap(4, 3, 8, 9).get());
    source.Frames(1)->SetOrigin(TPoint{5, 2});
    source.Frames(1)->SetDelay(200);
    const std::string in = WriteBytes("in.gif", SavedBytes(source));
    ASSERT_EQ(Run("coalesce " + in + " " + PathOf("whole.gif")), 0) << Err;
    auto read = ReadWithGiflib(ReadFile(PathOf("whole.gif")));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Frames.size(), 2u);
    const GiflibFrame& second = read->Frames[1];
    EXPECT_EQ(second.Left, 0);
    EXPECT_EQ(second.Width, 12);
    EXPECT_EQ(second.Height, 7);
    EXPECT_EQ(second.DelayHundredths, 20);
    // Outside the small frame the first frame shows; inside, the small frame.
    TGIFImage whole;
    LoadBytes(whole, ReadFile(PathOf("whole.gif")));
    TBitmap& composed = whole.Frames(1)->DecodedBitmap();
    EXPECT_EQ(composed.Pixel(0, 0), source.Frames(0)->DecodedBitmap().Pixel(0, 0));
    EXPECT_EQ(composed.Pixel(6, 3), source.Frames(1)->DecodedBitmap().Pixel(1, 1));
}

// Five copies of one picture, the third with a small change: the change
// stays as a small frame, identical frames merge with their delays summed.
TEST_F(WritingCommands, OptimizeAndBuildOptimizeKeepOnlyWhatChanges) {
    auto still = IndexedBitmap(24, 16, 8);
    auto changed = IndexedBitmap(24, 16, 8);
    for (int y = 5; y < 8; ++y)
        for (int x = 10; x < 14; ++x) changed->ScanLine(y)[x] = static_cast<std::uint8_t>(changed->ScanLine(y)[x] ^ 1);
    const std::string a = WriteBitmap("a.bmp", *still), b = WriteBitmap("b.bmp", *changed);
    const std::string pictures = a + " " + a + " " + b + " " + a + " " + a;
    ASSERT_EQ(Run("build -o " + PathOf("plain.gif") + " --delay 10 " + pictures), 0) << Err;
    ASSERT_EQ(Run("build --optimize -o " + PathOf("built.gif") + " --delay 10 " + pictures), 0) << Err;
    ASSERT_EQ(Run("optimize " + PathOf("plain.gif") + " " + PathOf("optimized.gif") + " --level 2"), 0) << Err;
    for (const char* name : {"built.gif", "optimized.gif"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = ReadFile(PathOf(name));
        EXPECT_LT(bytes.size(), ReadFile(PathOf("plain.gif")).size());
        auto read = ReadWithGiflib(bytes);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->Frames.size(), 3u);
        EXPECT_EQ(read->Frames[0].DelayHundredths, 20);
        EXPECT_EQ(read->Frames[1].Left, 10);
        EXPECT_EQ(read->Frames[1].Top, 5);
        EXPECT_EQ(read->Frames[1].Width * read->Frames[1].Height, 12);
        EXPECT_EQ(read->Frames[1].DelayHundredths, 10);
        EXPECT_EQ(read->Frames[2].DelayHundredths, 20);
    }
}

} // namespace
} // namespace vv::test
