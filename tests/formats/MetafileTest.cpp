// Windows and enhanced metafiles rendered through the painter: the drawing
// of data/shapes.wmf and data/shapes.emf (see make_fixtures.py), pixel by
// pixel where the shapes are, and the bad files refused.
#include "FixturePattern.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"
#include "platform/qt/Metafile.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace vv {
namespace {

using namespace vv::test;

struct Spot {
    int x, y;
    TColor color;   // clNone: transparent
};

// Where the two files draw the same thing.
const Spot CommonSpots[] = {
    {50, 2, RGB(0, 0, 0)},        // the line
    {15, 15, RGB(255, 0, 0)},     // the square
    {40, 15, RGB(0, 0, 255)},     // the ellipse's centre
    {31, 6, clNone},              // outside the ellipse, inside its box
    {65, 15, RGB(0, 255, 0)},     // the polygon
    {85, 10, RGB(255, 0, 0)},     // the bitmap's four quarters
    {95, 10, RGB(0, 255, 0)},
    {85, 20, RGB(0, 0, 255)},
    {95, 20, RGB(255, 255, 0)},
    {45, 35, RGB(255, 0, 255)},   // the clipped box, inside the clip
    {55, 35, clNone},             // and outside it
    {27, 15, clNone},             // between the shapes
};

// Checks the spots, with coordinates multiplied by scale.
void ExpectSpots(const TMetafile& picture, const Spot* begin, const Spot* end, int scale = 1) {
    for (const Spot* spot = begin; spot != end; ++spot) {
        const int x = spot->x * scale + scale / 2, y = spot->y * scale + scale / 2;
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
        EXPECT_EQ(picture.IsTransparentPixel(x, y), spot->color == clNone);
        if (spot->color != clNone) {
            EXPECT_EQ(picture.Image().Pixel(x, y), spot->color);
        }
    }
}

// Whether some pixel in the box has the colour (text is drawn with whatever font there is).
bool AnyPixel(const TMetafile& picture, const TRect& box, TColor color) {
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            if (!picture.IsTransparentPixel(x, y) && picture.Image().Pixel(x, y) == color) return true;
    return false;
}

struct MetafileCase {
    const char* file;
    int scale;   // picture pixels per pixel of the drawing's plan
};

class Metafiles : public ::testing::TestWithParam<MetafileCase> {};

TEST_P(Metafiles, DrawTheShapesAtTheFramesSize) {
    const MetafileCase& c = GetParam();
    TMetafile picture;
    picture.LoadFromFile(DataFile(c.file));
    ASSERT_EQ(picture.Width(), 100 * c.scale);
    ASSERT_EQ(picture.Height(), 50 * c.scale);
    EXPECT_EQ(picture.Image().BitsPerPixel(), 32);
    EXPECT_TRUE(picture.Transparent());
    EXPECT_EQ(picture.Enhanced(), std::string(c.file).ends_with(".emf"));
    ExpectSpots(picture, std::begin(CommonSpots), std::end(CommonSpots), c.scale);
    const TRect textBox{5 * c.scale, 30 * c.scale, 40 * c.scale, 50 * c.scale};
    EXPECT_TRUE(AnyPixel(picture, textBox, RGB(0, 0, 128))) << "the text";
}

// Without the placeable header, the window the records set is the frame, one
// pixel per logical unit.
INSTANTIATE_TEST_SUITE_P(Files, Metafiles,
                         ::testing::Values(MetafileCase{"shapes.wmf", 1}, MetafileCase{"shapes-plain.wmf", 10},
                                           MetafileCase{"shapes.emf", 1}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Metafile, TheWorldTransformMovesShapes) {
    TMetafile picture;
    picture.LoadFromFile(DataFile("shapes.emf"));
    const Spot spots[] = {{95, 45, RGB(255, 255, 0)}, {85, 45, clNone}};
    ExpectSpots(picture, std::begin(spots), std::end(spots));
}

TEST(Metafile, PiesAndPathsAreFilled) {
    TMetafile picture;
    picture.LoadFromFile(DataFile("curves.emf"));
    const Spot spots[] = {
        {30, 10, RGB(255, 0, 0)},   // inside the pie's quarter
        {10, 10, clNone},           // the other quarters stay empty
        {10, 30, clNone},
        {30, 30, clNone},
        {85, 10, RGB(0, 0, 255)},   // inside the path's triangle
        {55, 30, clNone},           // below its diagonal
    };
    ExpectSpots(picture, std::begin(spots), std::end(spots));
}

TEST(Metafile, OversizedFramesAreScaledDown) {
    TMetafile picture;
    picture.LoadFromFile(DataFile("huge-frame.emf"));
    // 10 x 5 metres at 96 dots per inch would be 37795 x 18898 pixels.
    EXPECT_LE(std::int64_t(picture.Width()) * picture.Height(), std::int64_t(2048) * 2048);
    EXPECT_NEAR(double(picture.Width()) / picture.Height(), 2.0, 0.01);
}

TEST(Metafile, BadFilesAreRefused) {
    for (const char* file : {"truncated.wmf", "truncated.emf", "rgb24.bmp", "blocks.jpg"}) {
        SCOPED_TRACE(file);
        TMetafile picture;
        try {
            picture.LoadFromFile(DataFile(file));
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Metafile is not valid");
        }
        EXPECT_TRUE(picture.Empty());
    }
}

TEST(Metafile, RegisteredFactoryLoadsBothExtensions) {
    TPicture::RegisterFileFormat("wmf", "Metafiles", CreateMetafile);
    TPicture::RegisterFileFormat("emf", "Enhanced Metafiles", CreateMetafile);
    for (const char* file : {"shapes.wmf", "shapes.emf"}) {
        TPicture picture;
        picture.LoadFromFile(DataFile(file));
        ASSERT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr);
        EXPECT_EQ(picture.Width(), 100);
    }
}

} // namespace
} // namespace vv

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
