/*
 * Tests TGIFImage's frame list editing, Assign in both directions, graying, clipboard exchange,
 * saving to a file and registration as a picture format. ThreeFrames builds an image from three
 * indexed bitmaps of widths 3, 4 and 5, so any reordering can be read off Widths(), and it counts
 * OnChange notifications. Results are checked against the image's own state, against
 * test::SavedBytes output, or by reading the saved bytes back with the giflib oracle. The
 * SavingToFile fixture prepares a folder holding an old file so that tests can check what a failed
 * or successful save leaves behind.
 */
#include "EncodingFixtures.h"
#include "GifTestSupport.h"
#include "GiflibOracle.h"
#include "codec/GifFormat.h"
#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vv {
namespace {

using test::Bytes;

// Three frames A, B, C told apart by their widths 3, 4 and 5.
struct ThreeFrames {
    TGIFImage image;
    int changes = 0;
    // OnChange is hooked only after the three frames are added, so changes starts at 0; because
    // AddFrame makes the new frame current, frame 2 is current after construction.
    ThreeFrames() {
        for (int width : {3, 4, 5}) image.AddFrame(test::IndexedBitmap(width, 2, 8, width).get());
        image.OnChange = [this](TGraphic&) { ++changes; };
    }
    std::vector<int> Widths() {
        std::vector<int> widths;
        for (int i = 0; i < image.Count(); ++i) widths.push_back(image.Frames(i)->Width());
        return widths;
    }
};

TEST(ImageOperations, AddFrameMakesTheNewFrameCurrentAndRaisesTheVersion) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(4, 4, 8);
    // AddFrame returns the new frame's index; the image stays 87a with one frame and becomes 89a
    // once a second frame is added.
    EXPECT_EQ(image.AddFrame(bitmap.get()), 0);
    EXPECT_EQ(image.Standard(), gs87a);
    EXPECT_EQ(image.FrameIndex(), 0);
    EXPECT_EQ(image.AddFrame(bitmap.get()), 1);
    EXPECT_EQ(image.Standard(), gs89a);
    EXPECT_EQ(image.FrameIndex(), 1);
}

TEST(ImageOperations, AFrameThatDoesNotDecodeIsNotAdded) {
    // A pasted GIF whose one frame has no colour table at all (neither global
    // nor local) and a comment, which notifies a change while the frame is taken.
    const Bytes gif = test::GifBuilder()
                          .Screen(30, 20)
                          .Comment({"pasted"})
                          .Image(0, 0, 30, 20, test::PlainLzw(Bytes(600, 1), 2))
                          .Trailer()
                          .Data();
    TGIFClipboardData data;
    // The clipboard block is a little-endian 32-bit length followed by the GIF file itself, the
    // same layout the clipboard test checks on saving.
    data.GifBlock.assign(4 + gif.size(), 0);
    WriteLE32(data.GifBlock.data(), static_cast<std::uint32_t>(gif.size()));
    std::copy(gif.begin(), gif.end(), data.GifBlock.begin() + 4);
    TGIFImage pasted;
    pasted.LoadFromClipboardFormat(data);
    ASSERT_EQ(pasted.Count(), 1);

    ThreeFrames three;
    three.image.SetFrameIndex(1);
    // The failed AddFrame leaves the frame list, the current index and the 5x2 screen, which is
    // taken from the widest frame, just as they were.
    EXPECT_THROW(three.image.AddFrame(&pasted), EInvalidGraphicOperation);
    EXPECT_EQ(three.Widths(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(three.image.FrameIndex(), 1);
    EXPECT_EQ(three.image.ScreenWidth(), 5);
    EXPECT_EQ(three.image.ScreenHeight(), 2);
    // What is there still saves.
    EXPECT_NO_THROW(test::SavedBytes(three.image));
}

TEST(ImageOperations, DeleteFrameKeepsTheCurrentIndexInRange) {
    ThreeFrames three;
    // Deleting the current last frame moves the index to the new last frame and shrinks the screen
    // width to the widest frame left, 4, with a single notification; deleting from an empty list
    // throws EListError.
    three.image.DeleteFrame(2); // frame 2 was current
    EXPECT_EQ(three.image.FrameIndex(), 1);
    EXPECT_EQ(three.Widths(), (std::vector<int>{3, 4}));
    EXPECT_EQ(three.image.ScreenWidth(), 4);
    EXPECT_EQ(three.changes, 1);
    three.image.DeleteFrame(0);
    EXPECT_EQ(three.image.FrameIndex(), 0);
    three.image.DeleteFrame(0);
    EXPECT_EQ(three.image.FrameIndex(), -1);
    EXPECT_THROW(three.image.DeleteFrame(0), EListError);
}

TEST(ImageOperations, MoveFrameMakesTheMovedFrameCurrent) {
    ThreeFrames three;
    three.image.SetFrameIndex(0);
    three.changes = 0;
    // Moving frame 0 to position 2 gives widths 4, 5, 3, and the index follows the moved frame; a
    // target of 3 lies past the end and throws.
    three.image.MoveFrame(0, 2);
    EXPECT_EQ(three.Widths(), (std::vector<int>{4, 5, 3}));
    EXPECT_EQ(three.image.FrameIndex(), 2);
    EXPECT_EQ(three.changes, 1);
    three.image.MoveFrame(2, 0);
    EXPECT_EQ(three.Widths(), (std::vector<int>{3, 4, 5}));
    EXPECT_THROW(three.image.MoveFrame(0, 3), EListError);
}

TEST(ImageOperations, WidthIsThatOfTheCurrentFrame) {
    ThreeFrames three;
    three.image.SetFrameIndex(1);
    EXPECT_EQ(three.image.Width(), 4);
    EXPECT_EQ(three.image.ScreenWidth(), 5);
}

TEST(ImageOperations, AssignFromAnImageSharesDataUntilOneSetsItsComment) {
    ThreeFrames three;
    three.image.SetLooping(true);
    three.image.SetBackgroundColor(clRed);
    three.image.EncodeAll();
    TGIFImage copy;
    copy.Assign(&three.image);
    EXPECT_TRUE(copy.Equals(three.image));
    EXPECT_EQ(copy.Count(), 3);
    // Both images point at the same ItemData object, and looping, background colour and the
    // current index 2 are copied as well.
    EXPECT_EQ(copy.Frames(1)->ItemData(), three.image.Frames(1)->ItemData());
    EXPECT_EQ(copy.Frames(1)->UsesLocalTable(), three.image.Frames(1)->UsesLocalTable());
    EXPECT_TRUE(copy.Looping());
    EXPECT_EQ(copy.BackgroundColor(), clRed);
    EXPECT_EQ(copy.FrameIndex(), 2);
    EXPECT_EQ(test::SavedBytes(copy), test::SavedBytes(three.image));

    // Setting a comment on the copy leaves the original without any, so the two images now differ
    // and are no longer Equal.
    copy.SetTrailingComment(TStrings{"mine"});
    EXPECT_FALSE(copy.Equals(three.image));
    EXPECT_EQ(three.image.TrailingComment().Count(), 0);

    // Assigning an image to itself keeps all three frames.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(ImageOperations, AssignFromAFrameGivesAOneFrameImage) {
    ThreeFrames three;
    three.image.EncodeAll();
    TGIFImage single;
    // Assigning a single frame gives a one-frame 87a image whose global data is a separate object
    // holding the same number of colours.
    single.Assign(three.image.Frames(1));
    EXPECT_EQ(single.Count(), 1);
    EXPECT_EQ(single.FrameIndex(), 0);
    EXPECT_EQ(single.Standard(), gs87a);
    EXPECT_EQ(single.GlobalData()->FGlobalColors.Count, three.image.GlobalData()->FGlobalColors.Count);
    EXPECT_NE(single.GlobalData(), three.image.GlobalData());
    EXPECT_EQ(single.Frames(0)->Width(), 4);

    // A frame of the image itself.
    three.image.Assign(three.image.Frames(2));
    EXPECT_EQ(three.Widths(), (std::vector<int>{5}));
}

TEST(ImageOperations, AssignToABitmapGivesTheCurrentPicture) {
    ThreeFrames three;
    three.image.SetFrameIndex(0);
    TBitmap bitmap;
    bitmap.Assign(&three.image);
    EXPECT_EQ(bitmap.Width(), 3);

    TGIFImage empty;
    // AssignTo from an image with no frames leaves the bitmap empty.
    empty.AssignTo(&bitmap);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(ImageOperations, AssignFromOtherObjectsFails) {
    TGIFImage image;
    class Other : public TPersistent {
    public:
        const char* ClassName() const override { return "TOther"; }
    } other;
    try {
        image.Assign(&other);
        FAIL() << "assigned";
    } catch (const Exception& e) {
        // The message names the source through its ClassName override.
        EXPECT_STREQ(e.what(), "Cannot assign a TOther to a TGIFImage");
    }
}

TEST(ImageOperations, ConvertToGrayGraysFramesTablesAndBackground) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(6, 6, 4);
    image.AddFrame(bitmap.get());
    image.AddFrame(test::IndexedBitmap(6, 6, 4, 1).get());
    image.EncodeAll();
    const TGIFTriple entry3 = image.GlobalData()->FGlobalColors.Entries[3];
    // The background is set to the colour of global entry 3, so graying should turn it into
    // LumaGray of that same colour.
    image.SetBackgroundColor(TripleToColor(entry3));
    image.ConvertToGray(true);
    EXPECT_EQ(image.BackgroundColor(), LumaGray(TripleToColor(entry3)));
    // Each of the 16 global entries checked must have red, green and blue equal.
    for (int i = 0; i < 16; ++i) {
        const TGIFTriple& e = image.GlobalData()->FGlobalColors.Entries[std::size_t(i)];
        ASSERT_TRUE(e.Red == e.Green && e.Green == e.Blue);
    }
    EXPECT_TRUE(image.Frames(0)->Grayed());
    EXPECT_TRUE(image.Frames(1)->Grayed());

    TGIFImage empty;
    try {
        empty.ConvertToGray(true);
        FAIL() << "an empty image was grayed";
    } catch (const EInvalidGraphicOperation& e) {
        // Graying an image with no frames fails with the same message as writing one.
        EXPECT_STREQ(e.what(), "No GIF Data to write");
    }
}

// The saved file of a grayed image shows gray, also where frames use the
// global table and no background colour is set.
TEST(ImageOperations, GrayedImageIsSavedGray) {
    TGIFImage image;
    image.AddFrame(test::IndexedBitmap(6, 6, 4).get());
    image.EncodeAll();
    image.ConvertToGray(true);
    // The saved bytes are read back by giflib, so the gray table is checked in the file itself and
    // not only in the model.
    auto read = test::ReadWithGiflib(test::SavedBytes(image));
    ASSERT_TRUE(read);
    for (const auto& c : read->GlobalColors) ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue);
}

TEST(ImageOperations, ClipboardOffersTheGifBlockOnlyWhenEveryFrameIsEncoded) {
    ThreeFrames three;
    TGIFClipboardData data;
    three.image.SaveToClipboardFormat(data);
    ASSERT_TRUE(data.Bitmap);
    // Frame 0 is offered even though the fixture leaves frame 2 current; no GIF block is written
    // until every frame is encoded.
    EXPECT_EQ(data.Bitmap->Width(), 3); // frame 0
    EXPECT_TRUE(data.GifBlock.empty());

    three.image.EncodeAll();
    TGIFClipboardData encoded;
    three.image.SaveToClipboardFormat(encoded);
    ASSERT_GE(encoded.GifBlock.size(), 10u);
    const Bytes& block = encoded.GifBlock;
    // The first four bytes give the length of the rest, which matches a normal save byte for byte.
    EXPECT_EQ(ReadLE32(block.data()), block.size() - 4);
    EXPECT_EQ(Bytes(block.begin() + 4, block.end()), test::SavedBytes(three.image));
}

TEST(ImageOperations, PastingGifAndBitmapShowsTheClipboardBitmapOnFrameZero) {
    ThreeFrames three;
    three.image.EncodeAll();
    TGIFClipboardData data;
    three.image.SaveToClipboardFormat(data);
    // Replaces the clipboard bitmap with a 7x7 one, which must then appear as frame 0's decoded
    // picture instead of the one decoded from the block.
    data.Bitmap = test::IndexedBitmap(7, 7, 8);

    TGIFImage pasted;
    int changes = 0;
    pasted.OnChange = [&](TGraphic&) { ++changes; };
    pasted.LoadFromClipboardFormat(data);
    EXPECT_EQ(pasted.Count(), 3);
    EXPECT_EQ(pasted.FrameIndex(), 0);
    EXPECT_EQ(pasted.Frames(0)->DecodedBitmap().Width(), 7);
    EXPECT_EQ(changes, 1);

    TGIFClipboardData bitmapOnly;
    bitmapOnly.Bitmap = test::IndexedBitmap(9, 2, 8);
    // A clipboard that holds only a bitmap replaces all three frames with one frame of that
    // bitmap's size.
    pasted.LoadFromClipboardFormat(bitmapOnly);
    EXPECT_EQ(pasted.Count(), 1);
    EXPECT_EQ(pasted.Width(), 9);
}

class SavingToFile : public ::testing::Test {
protected:
    // The process id keeps the folder apart from other test runs; each test starts with old.gif
    // holding oldContent.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vv-save-" + std::to_string(::getpid()));
    std::filesystem::path file = folder / "old.gif";
    const std::string oldContent = "previous file, byte for byte";

    void SetUp() override {
        std::filesystem::create_directories(folder);
        std::ofstream(file, std::ios::binary) << oldContent;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Content() {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts the folder's entries, so a leftover temporary file from a save would raise the count
    // above 1.
    int FilesInFolder() { return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {})); }
};

TEST_F(SavingToFile, AFailedSaveLeavesTheOldFile) {
    TGIFImage empty;
    // Two different failures are tried: an image with nothing to write, and an EAbort thrown from
    // the running progress stage in the middle of writing.
    EXPECT_THROW(empty.SaveToFile(file.string()), EInvalidGraphicOperation);
    EXPECT_EQ(Content(), oldContent);

    TGIFImage image;
    image.AddFrame(test::IndexedBitmap(30, 30, 8).get());
    image.OnProgress = [](TGraphic&, TProgressStage stage, std::uint8_t, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psRunning) throw EAbort();
    };
    EXPECT_THROW(image.SaveToFile(file.string()), EAbort);
    EXPECT_EQ(Content(), oldContent);
    EXPECT_EQ(FilesInFolder(), 1); // no temporary file left behind
}

TEST_F(SavingToFile, ASuccessfulSaveReplacesTheFile) {
    TGIFImage image;
    image.AddFrame(test::IndexedBitmap(30, 30, 8).get());
    image.SaveToFile(file.string());
    const std::string saved = Content();
    const Bytes expected = test::SavedBytes(image);
    // The file on disk must equal what SavedBytes produces for the same image, with no extra file
    // left in the folder.
    EXPECT_EQ(Bytes(saved.begin(), saved.end()), expected);
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST(ImageOperations, RegisteredAsTheGifPictureFormat) {
    RegisterGIFPicture();
    // Registration adds a format found under "GIF" whose Create makes a TGIFImage; after
    // unregistering, a lookup by "gif" returns null.
    const TFileFormat* format = TPicture::FindFileFormat("GIF");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "CompuServe GIF Image");
    EXPECT_NE(dynamic_cast<TGIFImage*>(format->Create().get()), nullptr);
    UnregisterGIFPicture();
    EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);
}

} // namespace
} // namespace vv
