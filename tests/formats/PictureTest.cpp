// The picture container and the format registry: lookup by extension,
// registration order, dialog filters, failures and progress relay.
#include "platform/core/Picture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace vv {
namespace {

// A picture that reads one byte as its width and reports progress around it.
class TOneByteGraphic : public TGraphic {
public:
    const char* ClassName() const override { return "TOneByteGraphic"; }
    // Emptiness depends on width alone, so a picture that read a zero byte counts as empty. The
    // height is fixed at one and SetHeight ignores its argument.
    bool Empty() const override { return FWidth == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return 1; }
    void SetWidth(int width) override { FWidth = width; }
    void SetHeight(int) override {}
    // The one-byte read sits between a starting and an ending report, so a listener sees exactly
    // two reports per successful load. On an empty stream the read throws, which the failure test
    // expects as EReadError, and the ending report is never sent.
    void LoadFromStream(TStream& stream) override {
        Progress(TProgressStage::psStarting, 0, false, TRect{}, "reading");
        FWidth = stream.ReadByte();
        Progress(TProgressStage::psEnding, 100, false, TRect{}, "reading");
    }
    void SaveToStream(TStream&) override {}
    void Draw(TCanvas&, const TRect&) const override {}

private:
    int FWidth = 0;
};
// This class has the base's behaviour but a distinct dynamic type. GraphicFilter<TDerivedGraphic>
// and the clipboard dynamic_cast can therefore tell it apart from TOneByteGraphic.
class TDerivedGraphic : public TOneByteGraphic {};

// Keeps the process-wide registry as each test found it.
class PictureRegistry : public ::testing::Test {
protected:
    // The registry is copied before it is emptied, so each test starts with no formats and the
    // copy can be restored later. The loop walks FSaved rather than the live list, which the
    // unregister calls shrink.
    void SetUp() override {
        FSaved = TPicture::FileFormats();
        for (const TFileFormat& format : FSaved) TPicture::UnregisterFileFormat(format.Extension);
    }
    void TearDown() override {
        while (!TPicture::FileFormats().empty()) TPicture::UnregisterFileFormat(TPicture::FileFormats()[0].Extension);
        for (const TFileFormat& format : FSaved)
            TPicture::RegisterFileFormat(format.Extension, format.Description, format.Create);
    }
    // Every format registered this way creates a TOneByteGraphic, whatever its extension.
    static void Register(const char* extension, const char* description) {
        TPicture::RegisterFileFormat(extension, description, [] { return std::make_unique<TOneByteGraphic>(); });
    }
    // Files go under the framework's temporary directory. Each path is recorded so the destructor
    // deletes it, even when a test failed partway.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = ::testing::TempDir() + name;
        // The temporary ofstream is closed at the end of this statement, so the file is complete
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        FFiles.push_back(path);
        return path;
    }
    ~PictureRegistry() override {
        for (const std::string& path : FFiles) std::remove(path.c_str());
    }

private:
    std::vector<TFileFormat> FSaved;
    std::vector<std::string> FFiles;
};

// Seven formats are registered with wmf first and jpg last, and the expected filter lists jpg
// first. The All entry joins every pattern with semicolons. Each format then follows as
// "Description (*.ext)|*.ext", with bars between all parts.
TEST_F(PictureRegistry, FiltersWalkTheListBackwardsWithTheAllEntryFirst) {
    Register("wmf", "Metafiles");
    Register("emf", "Enhanced Metafiles");
    Register("ico", "Icons");
    Register("bmp", "Bitmaps");
    TPicture::RegisterFileFormat("gif", "CompuServe GIF Image", [] { return std::make_unique<TDerivedGraphic>(); });
    Register("jpeg", "JPEG Image File");
    Register("jpg", "JPEG Image File");
    EXPECT_EQ(GraphicFilter(),
              "All (*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf|"
              "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|CompuServe GIF Image (*.gif)|*.gif|"
              "Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
    // A single qualifying format gets no "All" entry.
    EXPECT_EQ(GraphicFilter<TDerivedGraphic>(), "CompuServe GIF Image (*.gif)|*.gif");
    // Once gif is gone, no registered class is a TDerivedGraphic, so the filter is an empty string
    // rather than an All entry with no patterns.
    TPicture::UnregisterFileFormat("gif");
    EXPECT_EQ(GraphicFilter<TDerivedGraphic>(), "");
}

// Extensions compare without case. Registering GIF replaces the earlier gif entry, keeps the
// lower-case spelling, takes the new description and moves to the end after bmp.
TEST_F(PictureRegistry, RegisteringAnExtensionAgainMovesItToTheEnd) {
    Register("gif", "early");
    Register("bmp", "Bitmaps");
    Register("GIF", "CompuServe GIF Image");
    const auto& formats = TPicture::FileFormats();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].Extension, "bmp");
    EXPECT_EQ(formats[1].Extension, "gif");
    EXPECT_EQ(formats[1].Description, "CompuServe GIF Image");
    // Lookup ignores a leading dot and case. It returns the address of the registry entry itself,
    // and nullptr for an unregistered extension.
    EXPECT_EQ(TPicture::FindFileFormat(".Gif"), &formats[1]);
    EXPECT_EQ(TPicture::FindFileFormat("png"), nullptr);
}

TEST_F(PictureRegistry, LoadPicksTheClassByExtensionAndRelaysProgress) {
    Register("one", "One byte");
    TPicture picture;
    std::vector<std::pair<TProgressStage, std::string>> reports;
    // The sender is the inner graphic, so the picture passes on the graphic's own reports.
    picture.OnProgress = [&](TGraphic& sender, TProgressStage stage, std::uint8_t, bool, const TRect&,
                             const std::string& message) {
        EXPECT_STREQ(sender.ClassName(), "TOneByteGraphic");
        reports.emplace_back(stage, message);
    };
    // The upper-case .ONE still selects the "one" format, and the single byte 7 becomes the width.
    picture.LoadFromFile(WriteFile("seven.ONE", "\x07"));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TOneByteGraphic");
    EXPECT_EQ(picture.Width(), 7);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, TProgressStage::psStarting);
    EXPECT_EQ(reports[1].first, TProgressStage::psEnding);
    EXPECT_EQ(reports[1].second, "reading");
}

TEST_F(PictureRegistry, FailedLoadsKeepThePreviousPicture) {
    Register("one", "One byte");
    TPicture picture;
    picture.LoadFromFile(WriteFile("five.one", "\x05"));
    // The address is kept to check that none of the failed loads below replaced the graphic
    // object.
    const TGraphic* before = picture.Graphic();

    try {
        picture.LoadFromFile(WriteFile("picture.xyz", "\x01"));
        FAIL() << "an unknown extension must fail";
    } catch (const EInvalidGraphic& e) {
        // The message quotes the extension with its dot, as it appears in the file name.
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
    }
    // A name without an extension fails like an unknown one. A known extension with no bytes fails
    // inside ReadByte, and a missing path fails on opening. All of them leave the width-5 picture
    // in place.
    EXPECT_THROW(picture.LoadFromFile(WriteFile("noextension", "\x01")), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile(WriteFile("empty.one", "")), EReadError);
    EXPECT_THROW(picture.LoadFromFile(::testing::TempDir() + "missing.one"), EFOpenError);
    EXPECT_EQ(picture.Graphic(), before);
    EXPECT_EQ(picture.Width(), 5);
}

// This test has no fixture, so the two clipboard registrations are not removed afterwards.
TEST(PictureClipboard, TheFirstReadableFormatInTheClipboardsOrderIsTaken) {
    TPicture::RegisterClipboardFormat("x-test-narrow", [] { return std::make_unique<TOneByteGraphic>(); });
    TPicture::RegisterClipboardFormat("x-test-wide", [] { return std::make_unique<TDerivedGraphic>(); });
    TClipboardContents clipboard;
    // The clipboard lists wide before narrow, so wide wins although narrow was registered first.
    // text/plain is skipped as unregistered, and the byte 9 becomes the width.
    clipboard.Formats = {{"text/plain", {'h', 'i'}}, {"x-test-wide", {9}}, {"x-test-narrow", {4}}};
    TPicture picture;
    picture.LoadFromClipboard(clipboard);
    ASSERT_NE(dynamic_cast<TDerivedGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 9);

    // Nothing readable, or a readable format with broken bytes: the picture stays.
    clipboard.Formats = {{"text/plain", {'h', 'i'}}, {"x-test-unknown", {1}}};
    try {
        picture.LoadFromClipboard(clipboard);
        FAIL() << "a clipboard without a picture format must fail";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Invalid clipboard format");
    }
    // The registered format is found, but its graphic's read throws on zero bytes, so the width
    // stays 9.
    clipboard.Formats = {{"x-test-narrow", {}}};
    EXPECT_THROW(picture.LoadFromClipboard(clipboard), EReadError);
    EXPECT_EQ(picture.Width(), 9);
}

} // namespace
} // namespace vv
