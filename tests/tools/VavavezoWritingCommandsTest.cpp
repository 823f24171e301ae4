// The writing commands of the vavavezo tool: build, recode, gray, coalesce,
// optimize and the editing commands delete, move, reverse and set. Their
// output is read with giflib and with our own reader; on failure the output
// file is left as it was, and the input file is never touched.
#include "EncodingFixtures.h"
#include "GifTestSupport.h"
#include "GiflibOracle.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace vv::test {
namespace {

namespace fs = std::filesystem;

// Fixture for commands that write a file. Each test gets a directory named by the pid, which
// TearDown removes; Run throws away stdout and keeps stderr in Err so failure messages can be
// checked.
class WritingCommands : public testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("vavavezo-writing-" + std::to_string(::getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string PathOf(const std::string& name) const { return (FDir / name).string(); }

    // Saves the bitmap through a memory stream and writes those bytes under name. The tool picks
    // its reader by file extension, as the picture.xyz failure case shows.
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
    // An indexed 20 x 10 bitmap followed by a 30 x 12 RGB one; --delay 25 and --loop 3 apply to
    // both frames. The indexed picture's pixel indices must come through exactly as they are in
    // the bitmap.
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
    // --no-loop must leave out the loop block, so giflib reports no loop count. With --method
    // grayscale every global table entry has equal red, green and blue.
    ASSERT_EQ(Run("build --method grayscale --no-loop -o " + PathOf("gray.gif") + " " + picture), 0) << Err;
    auto read = ReadWithGiflib(ReadFile(PathOf("gray.gif")));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->LoopCount);
    ASSERT_FALSE(read->GlobalColors.empty());
    for (const GiflibColor& c : read->GlobalColors) ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue);
}

// Sum over a frame's pixels of the squared distance between the bitmap's
// colour and the colour the frame shows.
double SquaredError(const GiflibImage& image, std::size_t frameIndex, const TBitmap& bitmap) {
    const GiflibFrame& frame = image.Frames[frameIndex];
    // A frame with a local table is shown through that table; otherwise it is shown through the
    // global one.
    const std::vector<GiflibColor>& colours = frame.LocalColors.empty() ? image.GlobalColors : frame.LocalColors;
    double sum = 0;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x) {
            // Indices are row-major over the frame's own width and the bitmap is read at the same
            // x, y. So the frame must start at the bitmap's origin and fit inside it.
            const GiflibColor shown = colours[frame.Indices[std::size_t(y * frame.Width + x)]];
            const TColor c = bitmap.Pixel(x, y);
            const int dr = shown.Red - GetRValue(c), dg = shown.Green - GetGValue(c), db = shown.Blue - GetBValue(c);
            // Example: shown 10 20 30 against a bitmap colour of 12 20 27 adds 4 + 0 + 9 = 13.
            sum += dr * dr + dg * dg + db * db;
        }
    return sum;
}

TEST_F(WritingCommands, BuildReducesWithBestQualityUnlessToldOtherwise) {
    auto photo = RgbBitmap(64, 48);
    const std::string picture = WriteBitmap("photo.bmp", *photo);
    const struct {
        const char* Options;
        const char* Output;
    } runs[] = {{"", "default.gif"},
                {"--method best", "best.gif"},
                {"--method frequency", "frequency.gif"},
                {"--method best --dither", "best-dithered.gif"},
                {"--dither", "dithered.gif"}};
    // Each option set writes its own file; the comparisons below are byte-for-byte on these files.
    for (const auto& run : runs)
        ASSERT_EQ(Run(std::string("build ") + run.Options + " -o " + PathOf(run.Output) + " " + picture), 0)
            << run.Options << Err;
    const auto plain = ReadFile(PathOf("default.gif"));
    // The default equals --method best, and --dither alone equals --method best --dither, so best
    // is the default method with or without dithering. Dithering must still change the output.
    EXPECT_EQ(plain, ReadFile(PathOf("best.gif")));
    EXPECT_EQ(ReadFile(PathOf("dithered.gif")), ReadFile(PathOf("best-dithered.gif")));
    EXPECT_NE(ReadFile(PathOf("dithered.gif")), plain);
    const auto best = ReadWithGiflib(plain);
    const auto frequency = ReadWithGiflib(ReadFile(PathOf("frequency.gif")));
    const auto dithered = ReadWithGiflib(ReadFile(PathOf("dithered.gif")));
    ASSERT_TRUE(best && frequency && dithered);
    // Best must cut frequency's squared error by more than half, and best with dithering must
    // still beat frequency.
    EXPECT_LT(SquaredError(*best, 0, *photo), SquaredError(*frequency, 0, *photo) / 2);
    EXPECT_LT(SquaredError(*dithered, 0, *photo), SquaredError(*frequency, 0, *photo));
}

TEST_F(WritingCommands, SharedPaletteLetsEveryFrameUseTheGlobalTable) {
    auto first = RgbBitmap(64, 48), second = RgbBitmap(48, 64);
    const std::string pictures = WriteBitmap("first.bmp", *first) + " " + WriteBitmap("second.bmp", *second);
    ASSERT_EQ(Run("build --shared-palette -o " + PathOf("shared.gif") + " " + pictures), 0) << Err;
    ASSERT_EQ(Run("build -o " + PathOf("own.gif") + " " + pictures), 0) << Err;
    const auto shared = ReadWithGiflib(ReadFile(PathOf("shared.gif")));
    const auto own = ReadWithGiflib(ReadFile(PathOf("own.gif")));
    ASSERT_TRUE(shared && own);
    ASSERT_EQ(shared->Frames.size(), 2u);
    // With --shared-palette the global table has 256 entries and neither frame has a local table.
    // The default build gives frame 1 a table of its own, and dropping that second table makes the
    // shared file smaller.
    EXPECT_EQ(shared->GlobalColors.size(), 256u);
    EXPECT_TRUE(shared->Frames[0].LocalColors.empty());
    EXPECT_TRUE(shared->Frames[1].LocalColors.empty());
    EXPECT_FALSE(own->Frames[1].LocalColors.empty());
    EXPECT_LT(ReadFile(PathOf("shared.gif")).size(), ReadFile(PathOf("own.gif")).size());
    // One palette for both costs each frame a little against a palette of its own.
    for (std::size_t i = 0; i < 2; ++i) {
        const TBitmap& bitmap = i == 0 ? *first : *second;
        // The shared palette may cost up to three times the own-palette error plus 64 * 48 * 4 =
        // 12288. That is a slack of 4 for each of the 3072 pixels either frame holds.
        EXPECT_LT(SquaredError(*shared, i, bitmap), 3 * SquaredError(*own, i, bitmap) + 64.0 * 48 * 4) << i;
    }
}

TEST_F(WritingCommands, FailuresLeaveTheOutputAsItWas) {
    auto indexed = IndexedBitmap(8, 8, 8);
    const std::string picture = WriteBitmap("ok.bmp", *indexed);
    // out.gif starts as three known bytes, and every failing command below must leave them there,
    // whatever stage it fails at.
    const Bytes old = {'o', 'l', 'd'};
    const std::string out = WriteBytes("out.gif", old);
    // A GIF89a signature followed by a single byte, so the file is cut off inside the header.
    const std::string broken = WriteBytes("broken.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1});

    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    // Status 2 marks arguments rejected as given: an unknown method, a delay out of range, no
    // pictures, a missing output file. Status 1 marks a failure with the files themselves: a
    // missing picture, an unknown extension, a BMP given to recode, a cut GIF.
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
    // Delays here are in milliseconds: 300 is written as 30 hundredths and reads back as 300.
    source.Frames(1)->SetDelay(300);
    const std::string in = WriteBytes("in.gif", SavedBytes(source));

    // Without --reencode the output must be the input byte for byte.
    ASSERT_EQ(Run("recode " + in + " " + PathOf("same.gif")), 0) << Err;
    EXPECT_EQ(ReadFile(PathOf("same.gif")), ReadFile(in));

    // With --reencode the bytes may differ, but each frame must decode to the same pixels and keep
    // its delay.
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
    // Frame 1's local table, if it has one, must hold only grays like the global table; an empty
    // table passes the loop trivially.
    for (const GiflibColor& c : read->GlobalColors) ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue);
    for (const GiflibColor& c : read->Frames[1].LocalColors) ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue);
}

TEST_F(WritingCommands, CoalesceWritesWholeFramesOfTheScreen) {
    // A 12 x 7 frame, then a 4 x 3 one at 5, 2 over it.
    TGIFImage source;
    source.AddFrame(IndexedBitmap(12, 7, 8).get());
    source.AddFrame(IndexedBitmap(4, 3, 8, 9).get());
    // The small frame covers columns 5 to 8 and rows 2 to 4 of the 12 x 7 screen.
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
    // SetDelay(200) milliseconds appear in the file as 20 hundredths.
    EXPECT_EQ(second.DelayHundredths, 20);
    // Outside the small frame the first frame shows; inside, the small frame.
    TGIFImage whole;
    LoadBytes(whole, ReadFile(PathOf("whole.gif")));
    TBitmap& composed = whole.Frames(1)->DecodedBitmap();
    EXPECT_EQ(composed.Pixel(0, 0), source.Frames(0)->DecodedBitmap().Pixel(0, 0));
    // Screen pixel 6, 3 maps to the small frame's 6 - 5 = 1, 3 - 2 = 1. Pixel 0, 0 lies outside
    // it.
    EXPECT_EQ(composed.Pixel(6, 3), source.Frames(1)->DecodedBitmap().Pixel(1, 1));
}

// Four frames told apart by their pixels, 10 to 40 cs, looping twice, with a comment at the end.
Bytes FourFrameAnimation() {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) {
        image.AddFrame(IndexedBitmap(6, 5, 8, 10 * i).get());
        // 100 * (i + 1) milliseconds become 10, 20, 30 and 40 hundredths in the file.
        image.Frames(i)->SetDelay(static_cast<std::uint16_t>(100 * (i + 1)));
    }
    image.SetLooping(true);
    // Repeat count 2 is what giflib reads back as LoopCount 2.
    image.SetRepeatCount(2);
    image.SetTrailingComment(TStrings{"the end"});
    return SavedBytes(image);
}

// The frames of image in a new order: entry i names the frame that comes i-th.
void Reorder(GiflibImage& image, const std::vector<int>& order) {
    std::vector<GiflibFrame> frames;
    // Each named frame is copied, so an index may repeat or be left out. Every index must be below
    // the frame count, since operator[] does not check.
    for (const int from : order) frames.push_back(image.Frames[std::size_t(from)]);
    image.Frames = std::move(frames);
}

TEST_F(WritingCommands, EditingCommandsChangeFramesAndProperties) {
    const Bytes sourceBytes = FourFrameAnimation();
    const std::string in = WriteBytes("in.gif", sourceBytes);
    const std::string out = PathOf("out.gif");
    // giflib's reading of the source is the base that every case's expectation is built from.
    const auto source = ReadWithGiflib(sourceBytes);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->Frames.size(), 4u);
    ASSERT_EQ(source->LoopCount, 2);

    struct Case {
        std::string arguments;
        std::function<void(GiflibImage&)> expect; // turns the source into what is written
        std::vector<int> order;                   // the source frame of each written one
    };
    const Case cases[] = {
        {"delete " + in + " " + out + " 1,3",
         [](GiflibImage& g) {
             // delete 1,3 drops frames 1 and 3, leaving 0 and 2. The two cases after this one name
             // the same three frames as the range 0-2 and as 2-2,0-1, so both leave only frame 3.
             Reorder(g, {0, 2});
         },
         {0, 2}},
        {"delete " + in + " " + out + " 0-2",
         [](GiflibImage& g) {
             Reorder(g, {3});
             g.LoopCount.reset(); // a single frame is written without a loop block
         },
         {3}},
        {"delete " + in + " " + out + " 2-2,0-1", [](GiflibImage& g) { Reorder(g, {3}), g.LoopCount.reset(); }, {3}},
        {"move " + in + " " + out + " 0 2",
         [](GiflibImage& g) {
             // move 0 2 takes frame 0 out and puts it at position 2, so the old frames 1 and 2
             // shift up: 1, 2, 0, 3.
             Reorder(g, {1, 2, 0, 3});
         },
         {1, 2, 0, 3}},
        {"move " + in + " " + out + " 3 0",
         [](GiflibImage& g) {
             // Moving the last frame to position 0 shifts every other frame down one place.
             Reorder(g, {3, 0, 1, 2});
         },
         {3, 0, 1, 2}},
        {"reverse " + in + " " + out,
         [](GiflibImage& g) {
             Reorder(g, {3, 2, 1, 0});
         },
         {3, 2, 1, 0}},
        {"set " + in + " " + out + " --delay 7",
         [](GiflibImage& g) {
             // --delay without --frames sets every frame.
             for (GiflibFrame& f : g.Frames) f.DelayHundredths = 7;
         },
         {0, 1, 2, 3}},
        {"set " + in + " " + out + " --frames 1-2 --delay 5 --disposal background",
         [](GiflibImage& g) {
             // --disposal background is stored as GIF disposal 2, previous as 3 and none as 1;
             // with --frames 1-2 only those two frames change.
             for (int i : {1, 2}) g.Frames[std::size_t(i)].DelayHundredths = 5, g.Frames[std::size_t(i)].Disposal = 2;
         },
         {0, 1, 2, 3}},
        {"set " + in + " " + out + " --disposal previous --frames 3",
         [](GiflibImage& g) { g.Frames[3].Disposal = 3; },
         {0, 1, 2, 3}},
        {"set " + in + " " + out + " --disposal none",
         [](GiflibImage& g) {
             for (GiflibFrame& f : g.Frames) f.Disposal = 1;
         },
         {0, 1, 2, 3}},
        {"set " + in + " " + out + " --no-loop", [](GiflibImage& g) { g.LoopCount.reset(); }, {0, 1, 2, 3}},
        {"set " + in + " " + out + " --loop 0 --comment 'a new end'",
         [](GiflibImage& g) {
             // --loop 0 writes a loop block with count 0, which giflib reads differently from
             // having no loop block at all.
             g.LoopCount = 0;
             g.TrailingComments = {"a new end"};
         },
         {0, 1, 2, 3}},
        {"set " + in + " " + out + " --comment ''", [](GiflibImage& g) { g.TrailingComments.clear(); }, {0, 1, 2, 3}},
        {"set " + in + " " + out + " --frames 0,2 --frame-comment note",
         [](GiflibImage& g) { g.Frames[0].Comments = g.Frames[2].Comments = {"note"}; },
         {0, 1, 2, 3}},
    };
    // Loaded once with the library under test, so that each written frame's compressed data can be
    // compared with the source frame it came from.
    TGIFImage original;
    LoadBytes(original, sourceBytes);
    for (const Case& c : cases) {
        // Removing the output first stops a case from passing on a file left by the case before
        // it.
        fs::remove(out);
        ASSERT_EQ(Run(c.arguments), 0) << c.arguments << ": " << Err;
        // No editing command may change the input file's bytes.
        EXPECT_EQ(ReadFile(in), sourceBytes) << c.arguments;
        // A fresh copy of the source for each case, changed by the case's expect function, gives
        // what giflib should read from the output.
        GiflibImage expected = *source;
        c.expect(expected);
        const auto written = ReadWithGiflib(ReadFile(out));
        ASSERT_TRUE(written) << c.arguments;
        EXPECT_EQ(written->LoopCount, expected.LoopCount) << c.arguments;
        EXPECT_EQ(written->TrailingComments, expected.TrailingComments) << c.arguments;
        ASSERT_EQ(written->Frames.size(), expected.Frames.size()) << c.arguments;
        TGIFImage edited;
        LoadBytes(edited, ReadFile(out));
        for (std::size_t i = 0; i < expected.Frames.size(); ++i) {
            const GiflibFrame& w = written->Frames[i];
            const GiflibFrame& e = expected.Frames[i];
            EXPECT_EQ(w.Indices, e.Indices) << c.arguments << ", frame " << i;
            EXPECT_EQ(w.DelayHundredths, e.DelayHundredths) << c.arguments << ", frame " << i;
            EXPECT_EQ(w.Disposal, e.Disposal) << c.arguments << ", frame " << i;
            EXPECT_EQ(w.Comments, e.Comments) << c.arguments << ", frame " << i;
            // The compressed data travel unchanged.
            EXPECT_EQ(EncodedBytes(*edited.Frames(int(i))), EncodedBytes(*original.Frames(c.order[i])))
                << c.arguments << ", frame " << i;
        }
    }
}

TEST_F(WritingCommands, EditingFailuresLeaveBothFilesAsTheyWere) {
    const Bytes sourceBytes = FourFrameAnimation();
    const std::string in = WriteBytes("in.gif", sourceBytes);
    const Bytes old = {'o', 'l', 'd'};
    const std::string out = WriteBytes("out.gif", old);
    const std::string broken = WriteBytes("broken.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1});
    const std::string io = in + " " + out;

    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    // Status 2 covers rejected arguments: a missing frame number, deleting all four frames, a
    // reversed range such as 3-1, -1 taken as an option, --frames with the file-wide --loop, and
    // missing files. Status 1 covers a missing or cut input and an output in a directory that does
    // not exist.
    const Case cases[] = {
        {"delete " + io + " 4", 2, "there is no frame 4: the frames are 0 to 3"},
        {"delete " + io + " 0-3", 2, "every frame"},
        {"delete " + io + " 3-1", 2, "\"3-1\" is not a list of frame numbers like 1-3,7"},
        {"delete " + io + " 1,,2", 2, "not a list of frame numbers"},
        {"delete " + io, 2, "usage: vavavezo delete IN.gif OUT.gif FRAMES"},
        {"delete " + io + " -1", 2, "usage: vavavezo delete"},
        {"move " + io + " 0", 2, "usage: vavavezo move"},
        {"move " + io + " 0-1 2", 2, "FROM and TO are single frame numbers"},
        {"move " + io + " 0 9", 2, "there is no frame 9"},
        {"reverse " + in, 2, "usage: vavavezo reverse"},
        {"reverse " + io + " --fast", 2, "usage: vavavezo reverse"},
        {"set " + io, 2, "nothing to set"},
        {"set " + io + " --disposal sideways", 2, "--disposal takes none|background|previous"},
        {"set " + io + " --delay 6554", 2, "--delay takes hundredths of a second from 0 to 6553"},
        {"set " + io + " --loop 30001", 2, "--loop takes a repeat count"},
        {"set " + io + " --frames 1 --loop 3", 2, "--frames chooses the frames of"},
        {"set " + io + " --frames 7 --delay 3", 2, "there is no frame 7"},
        {"set " + io + " --delay", 2, "unexpected argument \"--delay\""},
        {"set " + in + " --delay 3", 2, "IN.gif and OUT.gif are needed"},
        {"reverse " + PathOf("missing.gif") + " " + out, 1, "missing.gif"},
        {"set " + broken + " " + out + " --delay 3", 1, "vavavezo set: "},
        {"delete " + in + " " + PathOf("no/such/dir/out.gif") + " 1", 1, "vavavezo delete: "},
        {"build -o " + out + " --disposal sideways " + in, 2, "--disposal takes none|background|previous"},
    };
    // After each failure both the three-byte output and the input must be unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.status) << c.arguments;
        EXPECT_NE(Err.find(c.message), std::string::npos) << c.arguments << ": " << Err;
        EXPECT_EQ(ReadFile(out), old) << c.arguments;
        EXPECT_EQ(ReadFile(in), sourceBytes) << c.arguments;
    }
}

TEST_F(WritingCommands, BuildTakesEveryFrameOfAGifAndLoopsForeverAt10csByDefault) {
    TGIFImage gif;
    for (int i = 0; i < 3; ++i) {
        gif.AddFrame(IndexedBitmap(7, 4, 8, 5 * i).get());
        // 40 * i milliseconds are 0, 4 and 8 hundredths. The restore-background disposal given to
        // each frame must survive into the build.
        gif.Frames(i)->SetDelay(static_cast<std::uint16_t>(40 * i));
        gif.Frames(i)->SetUndrawMethod(umRestoreBackground);
    }
    const std::string animation = WriteBytes("three.gif", SavedBytes(gif));
    auto indexed = IndexedBitmap(5, 5, 8, 3);
    const std::string picture = WriteBitmap("picture.bmp", *indexed);
    const auto source = ReadWithGiflib(ReadFile(animation));
    ASSERT_TRUE(source);

    // With no options the build loops forever (LoopCount 0) and keeps every GIF frame with its
    // indices, delay and disposal. The bitmap, which has no delay of its own, gets 10 hundredths.
    ASSERT_EQ(Run("build -o " + PathOf("plain.gif") + " " + animation + " " + picture), 0) << Err;
    auto read = ReadWithGiflib(ReadFile(PathOf("plain.gif")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->LoopCount, 0);
    ASSERT_EQ(read->Frames.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->Frames[i].Indices, source->Frames[i].Indices) << i;
        EXPECT_EQ(read->Frames[i].DelayHundredths, int(4 * i)) << i;
        EXPECT_EQ(read->Frames[i].Disposal, 2) << i;
    }
    EXPECT_EQ(read->Frames[3].DelayHundredths, 10);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(read->Frames[3].Indices[std::size_t(y * 5 + x)], IndexAt(*indexed, x, y));

    // --disposal and --delay override the GIF's own values on all four frames. With the picture
    // first, the GIF's frame 0 becomes output frame 1.
    ASSERT_EQ(Run("build --disposal previous --delay 3 -o " + PathOf("set.gif") + " " + picture + " " + animation), 0)
        << Err;
    read = ReadWithGiflib(ReadFile(PathOf("set.gif")));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Frames.size(), 4u);
    for (const GiflibFrame& frame : read->Frames) {
        EXPECT_EQ(frame.DelayHundredths, 3);
        EXPECT_EQ(frame.Disposal, 3);
    }
    EXPECT_EQ(read->Frames[1].Indices, source->Frames[0].Indices);
}

// Five copies of one picture, the third with a small change: the change
// stays as a small frame, identical frames merge with their delays summed.
TEST_F(WritingCommands, OptimizeAndBuildOptimizeKeepOnlyWhatChanges) {
    auto still = IndexedBitmap(24, 16, 8);
    auto changed = IndexedBitmap(24, 16, 8);
    // Flipping the low bit of the indices in columns 10 to 13 and rows 5 to 7 changes a 4 x 3 =
    // 12-pixel block at 10, 5.
    for (int y = 5; y < 8; ++y)
        for (int x = 10; x < 14; ++x) changed->ScanLine(y)[x] = static_cast<std::uint8_t>(changed->ScanLine(y)[x] ^ 1);
    const std::string a = WriteBitmap("a.bmp", *still), b = WriteBitmap("b.bmp", *changed);
    // In the order a a b a a, the first two copies merge into one frame of 10 + 10 = 20
    // hundredths. b stays as the 12-pixel change for 10 hundredths, and the last two copies merge
    // again into 20.
    const std::string pictures = a + " " + a + " " + b + " " + a + " " + a;
    ASSERT_EQ(Run("build -o " + PathOf("plain.gif") + " --delay 10 " + pictures), 0) << Err;
    ASSERT_EQ(Run("build --optimize -o " + PathOf("built.gif") + " --delay 10 " + pictures), 0) << Err;
    // optimize --level 2 on the plain build must give the same three-frame layout as build
    // --optimize; the loop checks both files alike.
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
