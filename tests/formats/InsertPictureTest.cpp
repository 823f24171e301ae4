// Pictures inserted as frames: the registered formats and their order, the
// dialog filters built from them, and pictures of each kind going through
// the picture container into a GIF image and its encoding.
#include "FixturePattern.h"
#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "formats/PictureFormats.h"
#include "platform/core/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

using namespace vv::test;

// Keeps the order in which TPicture::FileFormats() yields the formats, so the tests below check
// the registration order and not just which extensions are present.
std::vector<std::string> RegisteredExtensions() {
    std::vector<std::string> extensions;
    for (const TFileFormat& format : TPicture::FileFormats()) extensions.push_back(format.Extension);
    return extensions;
}

// Metafile stand-ins: the real ones live in the Qt layer.
TGraphicFactory StandIn() {
    // Each call of the factory makes a new empty TBitmap, so the wmf and emf slots can be
    // registered without the metafile classes.
    return [] { return std::make_unique<TBitmap>(); };
}

TEST(PictureFormats, RegistrationFixesTheOrderAndTheFilters) {
    // The GIF codec may have registered itself already; the order still holds.
    TPicture::RegisterFileFormat("gif", "CompuServe GIF Image", [] { return std::make_unique<TGIFImage>(); });
    // Registering again after "gif" is already present must not add a second "gif": the expected
    // list has it once, between "bmp" and "jpeg".
    RegisterPictureFormats();
    EXPECT_EQ(RegisteredExtensions(), (std::vector<std::string>{"ico", "bmp", "gif", "jpeg", "jpg", "png"}));

    // With the two factories, "wmf" and "emf" go in front of the other six.
    RegisterPictureFormats(StandIn(), StandIn());
    EXPECT_EQ(RegisteredExtensions(),
              (std::vector<std::string>{"wmf", "emf", "ico", "bmp", "gif", "jpeg", "jpg", "png"}));
    EXPECT_EQ(GraphicFilter<TGIFImage>(), "CompuServe GIF Image (*.gif)|*.gif");
    // The "All" entry and the single filters list the formats in the reverse of the registration
    // order: registered wmf, emf, ico, bmp, gif, jpeg, jpg, png gives png first and wmf last.
    EXPECT_EQ(GraphicFilter(),
              "All (*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf)|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf|"
              "Portable Network Graphics (*.png)|*.png|"
              "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|CompuServe GIF Image (*.gif)|*.gif|"
              "Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
}

class InsertPicture : public ::testing::Test {
protected:
    // DefaultColorDepthMethod is global and several tests change it, so it is saved here and
    // restored in TearDown; otherwise later tests would start with another test's method.
    void SetUp() override {
        // Registering in every SetUp lets LoadFromFile find each format by its extension whatever
        // order the tests run in.
        RegisterPictureFormats();
        FSavedMethod = DefaultColorDepthMethod;
    }
    void TearDown() override { DefaultColorDepthMethod = FSavedMethod; }

    // Loads the file as Insert does, adds it as a frame and encodes it.
    TGIFFrame& Insert(const char* file) {
        TPicture picture;
        picture.LoadFromFile(DataFile(file));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_FALSE(picture.Empty());
        const int index = FImage.AddFrame(picture.Graphic());
        FImage.EncodeAll();
        return *FImage.Frames(index);
    }

    TGIFImage FImage;

private:
    TColorDepthMethod FSavedMethod{};
};

TEST_F(InsertPicture, IndexedPicturesKeepTheirPalette) {
    for (const char* file : {"pal4.bmp", "rle4.bmp", "pattern-palette.png"}) {
        SCOPED_TRACE(file);
        TGIFFrame& frame = Insert(file);
        ASSERT_NE(frame.ItemData(), nullptr);
        // The PNG fixture is expected to carry an 8-bit palette and the BMP fixtures a 4-bit one,
        // e.g. "pal4.bmp" gives 4 bits and so 16 entries.
        const int bits = std::string(file).find("png") != std::string::npos ? 8 : 4;
        EXPECT_EQ(frame.ItemData()->FColors.Count, 1 << bits);
        EXPECT_EQ(frame.TransparentColor(), clNone);
        TBitmap& bitmap = frame.DecodedBitmap();
        for (int y = 0; y < PatternHeight; ++y)
            for (int x = 0; x < PatternWidth; ++x) ASSERT_EQ(bitmap.Pixel(x, y), PatternColor(x, y));
    }
}

TEST_F(InsertPicture, TrueColourPicturesAreReducedByTheChosenMethod) {
    // Pixel (0, 0) has index (0 / 2 + 0) % 4 = 0, which is red; pixel (4, 0) has index (4 / 2 + 0)
    // % 4 = 2, which is blue. Both primaries are expected to come through the reduction unchanged.
    DefaultColorDepthMethod = TColorDepthMethod::cdTruncate666;
    TGIFFrame& kept = Insert("rgb24.bmp");
    EXPECT_EQ(kept.ItemData()->FColors.Count, 256);
    EXPECT_EQ(kept.DecodedBitmap().Pixel(0, 0), PatternColor(0, 0));
    EXPECT_EQ(kept.DecodedBitmap().Pixel(4, 0), PatternColor(4, 0));

    DefaultColorDepthMethod = TColorDepthMethod::cdGrayscale;
    TGIFFrame& gray = Insert("pattern-rgb.png");
    // PatternColor(4, 0) is blue, so in grayscale all three channels must be equal, and the pixel
    // must no longer be pure blue.
    const TColor blue = gray.DecodedBitmap().Pixel(4, 0); // blue in the picture
    EXPECT_TRUE(GetRValue(blue) == GetGValue(blue) && GetGValue(blue) == GetBValue(blue)) << std::hex << blue;
    EXPECT_NE(blue, RGB(0, 0, 255));
}

// Saving both bitmaps to streams compares their whole saved form and not just their pixels.
std::vector<std::uint8_t> BmpBytes(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return {stream.Memory(), stream.Memory() + stream.Size()};
}

// After Insert the frame shows its reduced picture without decoding what was
// just encoded: it must be, to the byte, what the saved file decodes to.
TEST_F(InsertPicture, ReducedPicturesShowWhatTheSavedFileDecodesTo) {
    // Converting each int from 0 to cdGrayscale covers every method in that range.
    for (int method = 0; method <= int(TColorDepthMethod::cdGrayscale); ++method)
        for (const char* file : {"rgb24.bmp", "pattern-alpha.png", "blocks.jpg"}) {
            SCOPED_TRACE(std::string(file) + ", method " + std::to_string(method));
            DefaultColorDepthMethod = TColorDepthMethod(method);
            TPicture picture;
            picture.LoadFromFile(DataFile(file));
            TGIFImage image;
            TGIFFrame& frame = *image.Frames(image.AddFrame(picture.Graphic()));
            image.EncodeAll();
            ASSERT_EQ(frame.DecodedBitmap().BitsPerPixel(), 8);

            TMemoryStream saved;
            image.SaveToStream(saved);
            // The stream is rewound because SaveToStream leaves the position at its end, where
            // LoadFromStream would find nothing to read.
            saved.SetPosition(0);
            TGIFImage reread;
            reread.LoadFromStream(saved);
            EXPECT_EQ(BmpBytes(frame.DecodedBitmap()), BmpBytes(reread.Frames(0)->DecodedBitmap()));
        }
}

TEST_F(InsertPicture, JpegPicturesBecomeFrames) {
    DefaultColorDepthMethod = TColorDepthMethod::cdTruncate666;
    TGIFFrame& frame = Insert("blocks.jpg");
    EXPECT_EQ(frame.Width(), 64);
    EXPECT_EQ(frame.Height(), 16);
    // Columns 8 and 56 lie in the first and last eighth of the 64-pixel width, and row 8 is the
    // middle of the 16 rows.
    EXPECT_EQ(frame.DecodedBitmap().Pixel(8, 8), RGB(255, 0, 0));
    EXPECT_EQ(frame.DecodedBitmap().Pixel(56, 8), RGB(255, 255, 255));
}

TEST_F(InsertPicture, TransparentPicturesAreKeyedOnFuchsia) {
    DefaultColorDepthMethod = TColorDepthMethod::cdTruncate666;
    for (const char* file : {"three-sizes.ico", "pattern-alpha.png"}) {
        SCOPED_TRACE(file);
        TGIFFrame& frame = Insert(file);
        EXPECT_EQ(frame.TransparentColor(), clFuchsia);
        TBitmap& bitmap = frame.DecodedBitmap();
        for (int y = 0; y < PatternHeight; ++y)
            for (int x = 0; x < PatternWidth; ++x) {
                // The pattern's blue pixels are the ones expected to be transparent: (4, 0) has
                // index 2 and is expected as clFuchsia, while (0, 0) stays red.
                const TColor expected = PatternColor(x, y) == RGB(0, 0, 255) ? clFuchsia : PatternColor(x, y);
                ASSERT_EQ(bitmap.Pixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(InsertPicture, UnknownExtensionsAndBadFilesLeaveTheImageAlone) {
    TPicture picture;
    try {
        // ".py" is not a registered extension, so loading throws and the message names it; FAIL
        // marks the test as failed if loading went through.
        picture.LoadFromFile(DataFile("make_fixtures.py"));
        FAIL() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.py)");
    }
    // "truncated.png" has a known extension but bad contents. After both failures the picture must
    // still be empty, and the fixture's image must have no frames.
    EXPECT_THROW(picture.LoadFromFile(DataFile("truncated.png")), EInvalidGraphic);
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(FImage.Count(), 0);
}

// Paste reads "GIF Image" (with the clipboard's bitmap as frame 0's
// picture), plain GIF files and bitmaps through the registered formats.
TEST_F(InsertPicture, ClipboardFormatsReadAsPastePicksThem) {
    TBitmap red, blue;
    for (auto [bitmap, colour] : {std::pair{&red, clRed}, std::pair{&blue, clBlue}}) {
        // Each bitmap is 3 x 2 pixels at 24 bits, filled with one colour, so any pixel shows which
        // bitmap was read.
        bitmap->Allocate(3, 2, 24);
        bitmap->Canvas().BrushColor = colour;
        bitmap->Canvas().FillRect(Rect(0, 0, 3, 2));
    }
    TGIFImage source;
    source.AddFrame(&red);
    source.EncodeAll();
    TGIFClipboardData data;
    source.SaveToClipboardFormat(data);
    ASSERT_FALSE(data.GifBlock.empty());

    TClipboardContents clipboard;
    // "text/plain" is listed first but is not read. "GIF Image" comes before "image/bmp", and
    // frame 0 is expected to show the blue bitmap rather than the red one encoded in the GIF.
    clipboard.Formats = {{"text/plain", {'x'}}, {"GIF Image", data.GifBlock}, {"image/bmp", BmpBytes(blue)}};
    TPicture picture;
    picture.LoadFromClipboard(clipboard);
    auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->Count(), 1);
    EXPECT_EQ(gif->Frames(0)->DecodedBitmap().Pixel(2, 1), clBlue); // the clipboard's bitmap, not decoded

    // Dropping the first 4 bytes of the clipboard block leaves the plain GIF stream; read as
    // "image/gif", it gives the red frame decoded from its data.
    const std::vector<std::uint8_t> plainGif(data.GifBlock.begin() + 4, data.GifBlock.end());
    clipboard.Formats = {{"image/gif", plainGif}, {"image/bmp", BmpBytes(blue)}};
    picture.LoadFromClipboard(clipboard);
    gif = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->Frames(0)->DecodedBitmap().Pixel(2, 1), clRed);

    // With "image/bmp" listed first, the picture becomes a plain bitmap, so the format listed
    // earliest among those readable is the one used.
    clipboard.Formats = {{"image/bmp", BmpBytes(blue)}, {"GIF Image", data.GifBlock}};
    picture.LoadFromClipboard(clipboard);
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(dynamic_cast<TBitmap*>(picture.Graphic())->Pixel(0, 0), clBlue);
}

} // namespace
} // namespace vv
