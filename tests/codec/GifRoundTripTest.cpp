// What we write, giflib reads the same; what we write and read back compares
// equal; a file read and written unchanged keeps every frame's compressed data.
#include "EncodingFixtures.h"
#include "GifTestSupport.h"
#include "GiflibOracle.h"
#include "SharedData.h"
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vv {
namespace {

using test::Bytes;

// An animation that uses every property the writer knows: four frames of
// 1, 4 and 8 bits and one reduced from true colour, offsets, delays,
// disposals, transparency, frame comments, a trailing comment and a loop count.
void BuildAnimation(TGIFImage& image) {
    image.AddFrame(test::IndexedBitmap(40, 30, 8).get());
    image.AddFrame(test::IndexedBitmap(17, 9, 1, 1).get());
    image.AddFrame(test::IndexedBitmap(21, 13, 4, 2).get());
    image.AddFrame(test::RgbBitmap(33, 25).get());
    image.EncodeAll();
    const std::uint16_t delays[] = {100, 0, 250, 1230};
    const std::uint8_t undraws[] = {1, 2, 3, 0};
    const TPoint origins[] = {{0, 0}, {5, 3}, {19, 17}, {2, 1}};
    for (int i = 0; i < 4; ++i) {
        TGIFFrame* frame = image.Frames(i);
        frame->SetDelay(delays[i]);
        frame->SetUndrawMethod(undraws[i]);
        frame->SetOrigin(origins[i]);
    }
    image.Frames(1)->SetTransparentColor(TripleToColor(image.Frames(1)->ItemData()->FColors.Entries[1]));
    image.Frames(3)->SetTransparentColor(TripleToColor(image.Frames(3)->ItemData()->FColors.Entries[77]));
    image.Frames(0)->SetFrameComment(TStrings{"first frame", std::string(300, 'c')});
    image.Frames(2)->SetFrameComment(TStrings{"third"});
    image.SetTrailingComment(TStrings{"made by ", "the tests"});
    image.SetLooping(true);
    image.SetRepeatCount(7);
}

std::vector<std::uint8_t> IndicesOf(TBitmap& bitmap) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            indices.push_back(static_cast<std::uint8_t>(test::IndexAt(bitmap, x, y)));
    return indices;
}

TEST(GifRoundTrip, GiflibReadsWhatWeWrite) {
    TGIFImage image;
    BuildAnimation(image);
    const Bytes file = test::SavedBytes(image);
    std::string error;
    auto read = test::ReadWithGiflib(file, &error);
    ASSERT_TRUE(read) << error;

    EXPECT_EQ(read->Version, "89a");
    EXPECT_EQ(read->ScreenWidth, 40);
    EXPECT_EQ(read->ScreenHeight, 30);
    EXPECT_EQ(read->LoopCount, 7);
    EXPECT_EQ(read->TrailingComments, std::vector<std::string>{"made by the tests"});
    ASSERT_EQ(read->Frames.size(), 4u);
    const std::vector<std::vector<std::string>> comments = {{"first frame" + std::string(255, 'c')}, {}, {"third"}, {}};
    const int transparent[] = {-1, 1, -1, 77};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        TGIFFrame& frame = *image.Frames(i);
        const test::GiflibFrame& theirs = read->Frames[std::size_t(i)];
        EXPECT_EQ(theirs.Left, frame.Origin().X);
        EXPECT_EQ(theirs.Top, frame.Origin().Y);
        EXPECT_EQ(theirs.Width, frame.ItemData()->FDimensions.X);
        EXPECT_EQ(theirs.Height, frame.ItemData()->FDimensions.Y);
        EXPECT_EQ(theirs.DelayHundredths, frame.Delay() / 10);
        EXPECT_EQ(theirs.Disposal, frame.UndrawMethod());
        EXPECT_EQ(theirs.TransparentIndex, transparent[i]);
        EXPECT_EQ(theirs.Comments, comments[std::size_t(i)]);
        // The table the frame's indices refer to.
        const std::vector<test::GiflibColor>& table = frame.UsesLocalTable() ? theirs.LocalColors : read->GlobalColors;
        const TGIFColorMap& ours = frame.ItemData()->FColors;
        ASSERT_EQ(int(table.size()), ours.Count);
        for (int c = 0; c < ours.Count; ++c) {
            const TGIFTriple& e = ours.Entries[std::size_t(c)];
            ASSERT_EQ(table[std::size_t(c)], (test::GiflibColor{e.Red, e.Green, e.Blue})) << "entry " << c;
        }
        EXPECT_EQ(theirs.Indices, IndicesOf(frame.DecodedBitmap()));
    }
    EXPECT_TRUE(read->Frames[0].LocalColors.empty());
}

// Comment lines as a file keeps them: cut at 255 bytes, empty ones dropped.
TStrings AsWritten(const TStrings& lines) {
    TStrings written;
    for (const std::string& line : lines)
        if (!line.empty()) written.Add(line.substr(0, 255));
    return written;
}

TEST(GifRoundTrip, WhatWeWriteReadsBackEqual) {
    TGIFImage image;
    BuildAnimation(image);
    const Bytes file = test::SavedBytes(image);
    TGIFImage reread;
    test::LoadBytes(reread, file);
    EXPECT_EQ(reread.Standard(), gs89a);
    EXPECT_TRUE(reread.Looping());
    EXPECT_EQ(reread.RepeatCount(), 7);
    EXPECT_EQ(reread.TrailingComment(), (TStrings{"made by ", "the tests"}));
    ASSERT_EQ(reread.Count(), image.Count());
    for (int i = 0; i < image.Count(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        TGIFFrame& ours = *image.Frames(i);
        TGIFFrame& back = *reread.Frames(i);
        EXPECT_EQ(back.Origin(), ours.Origin());
        EXPECT_EQ(back.Delay(), ours.Delay() / 10 * 10);
        EXPECT_EQ(back.UndrawMethod(), ours.UndrawMethod());
        EXPECT_EQ(back.TransparentColor(), ours.TransparentColor());
        EXPECT_EQ(back.UsesLocalTable(), ours.UsesLocalTable());
        EXPECT_EQ(test::EncodedBytes(back), test::EncodedBytes(ours));
        EXPECT_EQ(IndicesOf(back.DecodedBitmap()), IndicesOf(ours.DecodedBitmap()));
        const TStrings* comment = ours.FindFrameComment();
        const TStrings* backComment = back.FindFrameComment();
        ASSERT_EQ(comment == nullptr, backComment == nullptr);
        if (comment) {
            EXPECT_EQ(*backComment, AsWritten(*comment));
        }
    }
    EXPECT_EQ(test::SavedBytes(reread), file);
}

// The image data of every frame of a GIF file, as raw bytes from the code
// size byte to the terminator, found by walking the blocks independently of
// the reader under test. Stops quietly at anything malformed.
std::vector<Bytes> RawImageData(const Bytes& file) {
    std::vector<Bytes> frames;
    if (file.size() < 13) return frames;
    std::size_t p = 13;
    if (file[10] & 0x80) p += 3u << ((file[10] & 7) + 1);
    auto skipSubBlocks = [&]() -> bool {
        while (p < file.size() && file[p] != 0) p += file[p] + 1u;
        if (p >= file.size()) return false;
        ++p;
        return true;
    };
    while (p < file.size()) {
        const std::uint8_t introducer = file[p++];
        if (introducer == 0x21) {
            ++p; // label
            if (!skipSubBlocks()) break;
        } else if (introducer == 0x2C) {
            if (p + 9 > file.size()) break;
            const std::uint8_t packed = file[p + 8];
            p += 9;
            if (packed & 0x80) p += 3u << ((packed & 7) + 1);
            const std::size_t start = p++;
            if (!skipSubBlocks()) break;
            frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(start),
                                file.begin() + static_cast<std::ptrdiff_t>(p));
        } else {
            break;
        }
    }
    return frames;
}

std::vector<std::filesystem::path> ConformanceGifs(const char* folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(test::SharedDataPath("conformance") / folder))
        if (entry.path().extension() == ".gif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Loads a file with our reader; false when the reader refuses it.
bool TryLoad(TGIFImage& image, const Bytes& bytes) {
    try {
        test::LoadBytes(image, bytes);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

TEST(GifRoundTrip, ReadAndWrittenUnchangedKeepsEveryFramesCompressedData) {
    VV_NEED_SHARED_DATA("conformance/gif-test-suite");
    int compared = 0;
    for (const auto& path : ConformanceGifs("gif-test-suite")) {
        SCOPED_TRACE(path.filename().string());
        const Bytes original = test::ReadFile(path.string());
        TGIFImage image;
        if (!TryLoad(image, original) || image.Count() == 0 || image.Damaged()) continue;
        std::vector<Bytes> before = RawImageData(original);
        if (int(before.size()) != image.Count()) continue; // frames the reader dropped on purpose
        const Bytes saved = test::SavedBytes(image);
        EXPECT_EQ(RawImageData(saved), before);
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

// Frame data as written: a file cut right after a sub-block leaves the data
// without their terminator, which the writer adds.
Bytes Terminated(Bytes data) {
    std::size_t position = 1;
    while (position < data.size() && data[position] != 0) position += data[position] + 1u;
    if (position >= data.size()) data.push_back(0);
    return data;
}

// Every malformed file that loads at all saves, and what it saves loads
// again to the same frames with the same compressed data.
TEST(GifRoundTrip, DamagedFilesThatLoadSaveAndLoadAgain) {
    VV_NEED_SHARED_DATA("conformance/malformed");
    VV_NEED_SHARED_DATA("conformance/gif-test-suite");
    int saved = 0;
    for (const char* folder : {"malformed", "gif-test-suite"})
        for (const auto& path : ConformanceGifs(folder)) {
            SCOPED_TRACE(path.filename().string());
            TGIFImage image;
            if (!TryLoad(image, test::ReadFile(path.string())) || image.Count() == 0) continue;
            Bytes file;
            try {
                file = test::SavedBytes(image);
            } catch (const EInvalidGraphicOperation& e) {
                // a frame whose table size is no power of two cannot be written
                EXPECT_STREQ(e.what(), "Wrong number of colors; must be a power of 2");
                continue;
            }
            TGIFImage reread;
            try {
                test::LoadBytes(reread, file);
            } catch (const EInvalidGraphicOperation& e) {
                // Frames far out on the screen give a recomputed screen that
                // the reader refuses by its size alone.
                EXPECT_EQ(std::string(e.what()).rfind("GIF screen of ", 0), 0u) << e.what();
                continue;
            }
            ASSERT_EQ(reread.Count(), image.Count());
            for (int i = 0; i < image.Count(); ++i)
                ASSERT_EQ(test::EncodedBytes(*reread.Frames(i)), Terminated(test::EncodedBytes(*image.Frames(i))))
                    << "frame " << i;
            ++saved;
        }
    EXPECT_GT(saved, 50);
}

} // namespace
} // namespace vv
