// Windows and enhanced metafiles rendered through the painter: the drawing
// of data/shapes.wmf and data/shapes.emf (see make_fixtures.py), pixel by
// pixel where the shapes are, and the bad files refused.
#include "formats/metafile/Metafile.h"
#include "FixturePattern.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"
#include "platform/core/Streams.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vv {
namespace {

using namespace vv::test;

struct Spot {
    int x, y;
    TColor color; // clNone: transparent
};

// Where the two files draw the same thing.
const Spot CommonSpots[] = {
    {50, 2, RGB(0, 0, 0)},    // the line
    {15, 15, RGB(255, 0, 0)}, // the square
    {40, 15, RGB(0, 0, 255)}, // the ellipse's centre
    {31, 6, clNone},          // outside the ellipse, inside its box
    {65, 15, RGB(0, 255, 0)}, // the polygon
    {85, 10, RGB(255, 0, 0)}, // the bitmap's four quarters
    {95, 10, RGB(0, 255, 0)},
    {85, 20, RGB(0, 0, 255)},
    {95, 20, RGB(255, 255, 0)},
    {45, 35, RGB(255, 0, 255)}, // the clipped box, inside the clip
    {55, 35, clNone},           // and outside it
    {27, 15, clNone},           // between the shapes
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

// ---------------------------------------------------------------------------
// Files built record by record in the tests, each laid out as the formats
// store them.

using Bytes = std::vector<std::uint8_t>;

// A colour as GDI stores it: 0x00BBGGRR, the same as TColor.
std::uint32_t Ref(TColor color) { return std::uint32_t(color) & 0xFFFFFF; }

// A 24-bit DIB (info header and rows) of width x height pixels given top row first.
struct Dib {
    Bytes Info, Bits;
};
Dib MakeDib(int width, int height, const std::vector<TColor>& pixels) {
    Dib dib;
    for (std::uint32_t v : {40u, std::uint32_t(width), std::uint32_t(height)}) AppendLE32(dib.Info, v);
    AppendLE16(dib.Info, 1);
    AppendLE16(dib.Info, 24);
    for (int i = 0; i < 6; ++i) AppendLE32(dib.Info, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const TColor c = pixels[std::size_t(y * width + x)];
            dib.Bits.insert(dib.Bits.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
        }
        while (dib.Bits.size() % 4) dib.Bits.push_back(0);
    }
    return dib;
}

// A 32-bit DIB of width x height pixels given top row first as 0xAARRGGBB,
// premultiplied as GDI blends them.
Dib MakeDib32(int width, int height, const std::vector<std::uint32_t>& pixels) {
    Dib dib;
    for (std::uint32_t v : {40u, std::uint32_t(width), std::uint32_t(height)}) AppendLE32(dib.Info, v);
    AppendLE16(dib.Info, 1);
    AppendLE16(dib.Info, 32);
    for (int i = 0; i < 6; ++i) AppendLE32(dib.Info, 0);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) AppendLE32(dib.Bits, pixels[std::size_t(y * width + x)]);
    return dib;
}

// A monochrome DIB (black 0, white 1) of rows given top first as '0' and '1'.
Dib MakeMask(const std::vector<std::string>& rows) {
    Dib dib;
    const int width = int(rows.front().size()), height = int(rows.size());
    for (std::uint32_t v : {40u, std::uint32_t(width), std::uint32_t(height)}) AppendLE32(dib.Info, v);
    AppendLE16(dib.Info, 1);
    AppendLE16(dib.Info, 1);
    for (std::uint32_t v : {0u, 0u, 0u, 0u, 2u, 0u, 0u, 0xFFFFFFu}) AppendLE32(dib.Info, v);
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(std::size_t((width + 31) / 32 * 4), 0);
        for (int x = 0; x < width; ++x)
            if (rows[std::size_t(y)][std::size_t(x)] == '1') row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        dib.Bits.insert(dib.Bits.end(), row.begin(), row.end());
    }
    return dib;
}

// A Windows metafile: records of 16-bit parameter words.
class Wmf {
public:
    Wmf& Add(std::uint16_t function, std::initializer_list<int> words, const Bytes& raw = {}) {
        Bytes body;
        for (int w : words) AppendLE16(body, w);
        body.insert(body.end(), raw.begin(), raw.end());
        if (body.size() % 2) body.push_back(0);
        AppendLE32(FRecords, std::uint32_t(3 + body.size() / 2));
        AppendLE16(FRecords, function);
        FRecords.insert(FRecords.end(), body.begin(), body.end());
        return *this;
    }
    Wmf& Color(std::uint16_t function, TColor color) {
        return Add(function, {int(Ref(color) & 0xFFFF), int(Ref(color) >> 16)});
    }
    Wmf& Brush(TColor color) { return Add(0x02FC, {0, int(Ref(color) & 0xFFFF), int(Ref(color) >> 16), 0}); }
    Wmf& NullPen() { return Add(0x02FA, {5, 0, 0, 0, 0}); }
    Wmf& Select(int index) { return Add(0x012D, {index}); }
    Wmf& Rectangle(int left, int top, int right, int bottom) { return Add(0x041B, {bottom, right, top, left}); }
    // A region of scans: each scan is top, bottom and left/right pairs.
    Wmf& Region(const std::vector<std::vector<int>>& scans) {
        std::vector<int> words{0, 6, 0, 0, 0, int(scans.size()), 0, 0, 0, 0, 0};
        for (const auto& scan : scans) {
            const int count = int(scan.size()) - 2;
            words.push_back(count);
            words.insert(words.end(), scan.begin(), scan.end());
            words.push_back(count);
        }
        Bytes raw;
        for (int w : words) AppendLE16(raw, w);
        return Add(0x06FF, {}, raw);
    }

    // With the standard header only, the window the records set is the frame.
    Bytes Plain(int objects = 16) const {
        Bytes out;
        Bytes records = FRecords;
        AppendLE32(records, 3);
        AppendLE16(records, 0);
        for (int w : {1, 9, 0x300}) AppendLE16(out, w);
        AppendLE32(out, std::uint32_t((18 + records.size()) / 2));
        AppendLE16(out, objects);
        AppendLE32(out, 0);
        AppendLE16(out, 0);
        out.insert(out.end(), records.begin(), records.end());
        return out;
    }
    Bytes Placeable(int left, int top, int right, int bottom, int unitsPerInch, int objects = 16) const {
        Bytes out;
        AppendLE32(out, 0x9AC6CDD7);
        for (int w : {0, left, top, right, bottom, unitsPerInch}) AppendLE16(out, w);
        AppendLE32(out, 0);
        int checksum = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) checksum ^= ReadLE16(out.data() + i);
        AppendLE16(out, checksum);
        const Bytes rest = Plain(objects);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }

private:
    Bytes FRecords;
};

// An enhanced metafile whose page units are the pixels of the picture:
// frames a multiple of 24 pixels wide and high are whole hundredths of a
// millimetre on a 96 dots per inch device.
class Emf {
public:
    Emf& Add(std::uint32_t type, std::initializer_list<std::int64_t> values, const Bytes& raw = {}) {
        Bytes body;
        for (std::int64_t v : values) AppendLE32(body, std::uint32_t(v));
        body.insert(body.end(), raw.begin(), raw.end());
        while (body.size() % 4) body.push_back(0);
        AppendLE32(FRecords, type);
        AppendLE32(FRecords, std::uint32_t(8 + body.size()));
        FRecords.insert(FRecords.end(), body.begin(), body.end());
        ++FCount;
        return *this;
    }
    Emf& Brush(int slot, TColor color) { return Add(39, {slot, 0, Ref(color), 0}); }
    Emf& Select(std::uint32_t index) { return Add(37, {index}); }
    Emf& NullPen() { return Select(0x80000008); }
    Emf& Rectangle(int left, int top, int right, int bottom) { return Add(43, {left, top, right, bottom}); }
    // A 1 x 1 bitmap of the colour stretched over the rectangle.
    Emf& StretchBlt(int x, int y, int cx, int cy, std::uint32_t rop, const Dib& dib, int srcWidth, int srcHeight) {
        Bytes raw;
        for (int i = 0; i < 6; ++i) AppendLE32(raw, 0); // source transform, not read
        for (std::uint32_t v : {0u, 0u, 108u, std::uint32_t(dib.Info.size()), std::uint32_t(108 + dib.Info.size()),
                                std::uint32_t(dib.Bits.size()), std::uint32_t(srcWidth), std::uint32_t(srcHeight)})
            AppendLE32(raw, v);
        raw.insert(raw.end(), dib.Info.begin(), dib.Info.end());
        raw.insert(raw.end(), dib.Bits.begin(), dib.Bits.end());
        return Add(77, {0, 0, 0, 0, x, y, cx, cy, rop, 0, 0}, raw);
    }
    // A record of 32-bit values in which each bitmap stands for its four
    // fields (offset and size of its info header, offset and size of its
    // rows), pointing past the values where it is stored; no bitmap gives
    // four zeros.
    struct Bitmap {
        const Dib* dib;
    };
    using Field = std::variant<std::int64_t, Bitmap>;
    Emf& Blit(std::uint32_t type, std::initializer_list<Field> fields) {
        std::size_t count = 0;
        for (const Field& f : fields) count += std::holds_alternative<Bitmap>(f) ? 4 : 1;
        Bytes values, stored;
        for (const Field& f : fields) {
            if (const auto* v = std::get_if<std::int64_t>(&f)) {
                AppendLE32(values, std::uint32_t(*v));
                continue;
            }
            const Dib* dib = std::get<Bitmap>(f).dib;
            const std::size_t info = 8 + 4 * count + stored.size();
            for (std::size_t v : {dib ? info : 0, dib ? dib->Info.size() : 0, dib ? info + dib->Info.size() : 0,
                                  dib ? dib->Bits.size() : 0})
                AppendLE32(values, std::uint32_t(v));
            if (!dib) continue;
            stored.insert(stored.end(), dib->Info.begin(), dib->Info.end());
            stored.insert(stored.end(), dib->Bits.begin(), dib->Bits.end());
        }
        values.insert(values.end(), stored.begin(), stored.end());
        return Add(type, {}, values);
    }
    // The region data of rectangles (left, top, right, bottom).
    static Bytes Region(const std::vector<std::array<int, 4>>& rects, std::size_t claimed = SIZE_MAX) {
        Bytes out;
        for (std::uint32_t v : {32u, 1u, std::uint32_t(claimed == SIZE_MAX ? rects.size() : claimed),
                                std::uint32_t(16 * rects.size()), 0u, 0u, 0u, 0u})
            AppendLE32(out, v);
        for (const auto& r : rects)
            for (int v : r) AppendLE32(out, std::uint32_t(v));
        return out;
    }

    Bytes File(int width, int height) const {
        Bytes out;
        Bytes records = FRecords;
        for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) AppendLE32(records, v);
        AppendLE32(out, 1);
        AppendLE32(out, 88);
        for (int v : {0, 0, width - 1, height - 1, 0, 0, width * 2540 / 96, height * 2540 / 96})
            AppendLE32(out, std::uint32_t(v));
        for (std::uint32_t v : {0x464D4520u, 0x10000u, std::uint32_t(88 + records.size()), std::uint32_t(FCount + 2)})
            AppendLE32(out, v);
        AppendLE16(out, 32);
        AppendLE16(out, 0);
        for (std::uint32_t v : {0u, 0u, 0u, 960u, 480u, 254u, 127u}) AppendLE32(out, v);
        out.insert(out.end(), records.begin(), records.end());
        return out;
    }

private:
    Bytes FRecords;
    int FCount = 0;
};

std::unique_ptr<TMetafile> Load(const Bytes& bytes) {
    auto picture = std::make_unique<TMetafile>();
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    picture->LoadFromStream(stream);
    return picture;
}

// The colour of a pixel, clNone where the picture is transparent.
TColor At(const TMetafile& picture, int x, int y) {
    return picture.IsTransparentPixel(x, y) ? clNone : picture.Image().Pixel(x, y);
}

constexpr TColor Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255), Black = RGB(0, 0, 0),
                 White = RGB(255, 255, 255), Magenta = RGB(255, 0, 255);

struct MetafileCase {
    const char* file;
    int scale; // picture pixels per pixel of the drawing's plan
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
        {30, 10, RGB(255, 0, 0)},                                             // inside the pie's quarter
        {10, 10, clNone},                                                     // the other quarters stay empty
        {10, 30, clNone},         {30, 30, clNone}, {85, 10, RGB(0, 0, 255)}, // inside the path's triangle
        {55, 30, clNone},                                                     // below its diagonal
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

// Whether anything is drawn in the box.
bool InkIn(const TMetafile& picture, const TRect& box) {
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            if (!picture.IsTransparentPixel(x, y)) return true;
    return false;
}

struct MappingCase {
    const char* name;
    Bytes file;
    int width, height;
    std::vector<Spot> spots;
};

// A file that sets its own map mode or viewport is shown with its frame
// filling the picture, and changes it makes while drawing move and scale
// what follows from there.
TEST(Metafile, WmfMapModesAndViewportsActOnTheFrame) {
    auto redSquare = [](Wmf& wmf, int left, int top, int right, int bottom) -> Wmf& {
        return wmf.NullPen().Brush(Red).Select(0).Select(1).Rectangle(left, top, right, bottom);
    };
    std::vector<MappingCase> cases;
    {
        Wmf wmf;
        wmf.Add(0x0103, {1}); // MM_TEXT: the logical units are the frame's
        redSquare(wmf, 100, 100, 300, 300);
        cases.push_back({"text mode, placeable",
                         wmf.Placeable(0, 0, 1000, 500, 960),
                         100,
                         50,
                         {{20, 20, Red}, {35, 20, clNone}, {5, 5, clNone}}});
    }
    {
        Wmf wmf;
        wmf.Add(0x0103, {2}); // MM_LOMETRIC: y counts upwards
        redSquare(wmf, 100, -100, 300, -300);
        cases.push_back({"metric mode, placeable",
                         wmf.Placeable(0, -500, 1000, 0, 254),
                         378,
                         189,
                         {{75, 50, Red}, {75, 130, clNone}, {20, 20, clNone}}});
    }
    {
        Wmf wmf;
        // MM_ISOTROPIC with a square window in a 2:1 viewport: half a unit each way.
        wmf.Add(0x0103, {7}).Add(0x020C, {1000, 1000}).Add(0x020E, {500, 1000});
        redSquare(wmf, 0, 0, 500, 500);
        cases.push_back({"isotropic, placeable",
                         wmf.Placeable(0, 0, 1000, 500, 960),
                         100,
                         50,
                         {{25, 40, Red}, {48, 48, Red}, {60, 10, clNone}}});
    }
    {
        Wmf wmf;
        wmf.Add(0x0103, {8}).Add(0x020B, {0, 0}).Add(0x020C, {50, 100}).Add(0x020D, {7, 3}).Add(0x020E, {500, 2000});
        redSquare(wmf, 10, 10, 30, 30);
        cases.push_back(
            {"anisotropic viewport, plain", wmf.Plain(), 100, 50, {{20, 20, Red}, {35, 20, clNone}, {20, 35, clNone}}});
    }
    {
        Wmf wmf;
        wmf.Add(0x0103, {8}).Add(0x020C, {50, 100}).Add(0x020E, {50, 100});
        redSquare(wmf, 10, 10, 20, 20);
        wmf.Add(0x0211, {0, 50}).Brush(Blue).Select(2).Rectangle(10, 10, 20, 20);       // viewport origin + (50, 0)
        wmf.Add(0x0412, {2, 1, 2, 1}).Brush(Green).Select(3).Rectangle(10, 30, 20, 40); // viewport extent halved
        wmf.Add(0x020D, {25, 0}).Brush(Magenta).Select(4).Rectangle(0, 0, 20, 20);      // viewport origin (0, 25)
        cases.push_back(
            {"changes while drawing",
             wmf.Plain(),
             100,
             50,
             {{15, 15, Red}, {65, 15, Blue}, {57, 17, Green}, {15, 35, clNone}, {5, 30, Magenta}, {15, 45, clNone}}});
    }
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = Load(c.file);
        ASSERT_EQ(picture->Width(), c.width);
        ASSERT_EQ(picture->Height(), c.height);
        ExpectSpots(*picture, c.spots.data(), c.spots.data() + c.spots.size());
    }
}

// Region objects filled, framed, painted, inverted and used as the clip;
// a region record that does not fit keeps its slot in the object table.
TEST(Metafile, WmfRegions) {
    Wmf wmf;
    wmf.Add(0x020B, {0, 0}).Add(0x020C, {50, 100}).Add(0x0102, {1});
    wmf.Brush(Blue).Brush(Red).Brush(Green).Brush(Magenta).Brush(Black).NullPen().Select(5); // objects 0 to 5
    wmf.Region({{0, 10, 10, 30, 50, 70}, {10, 20, 10, 70}}); // 6: two scans, the first with two parts
    wmf.Region({{0, 20, 75, 95}});                           // 7
    wmf.Region({{25, 45, 0, 20}});                           // 8
    wmf.Region({{25, 35, 50, 60}});                          // 9
    wmf.Region({{30, 45, 70, 90}});                          // 10
    Bytes bad;
    for (int w : {0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 100, 0, 10, 40, 48}) AppendLE16(bad, w);
    wmf.Add(0x06FF, {}, bad);                 // 11: a scan of 100 coordinates cut short
    wmf.Add(0x0228, {6, 0});                  // fill region 6 blue
    wmf.Add(0x0429, {7, 1, 3, 2});            // frame region 7 red, 2 wide, 3 high
    wmf.Add(0x012C, {8}).Add(0x0220, {0, 5}); // clip to region 8 moved right by 5
    wmf.Select(2).Rectangle(0, 25, 40, 45);
    wmf.Add(0x012C, {2});                                      // not a region: no clip
    wmf.Select(3).Add(0x012B, {9});                            // paint region 9 magenta
    wmf.Select(4).Rectangle(70, 30, 80, 45).Add(0x012A, {10}); // invert region 10, half of it black
    wmf.Add(0x0228, {11, 0});
    wmf.Brush(RGB(255, 255, 0)).Select(12).Rectangle(30, 22, 45, 28);
    const auto picture = Load(wmf.Plain());
    const Spot spots[] = {
        {20, 5, Blue},
        {40, 5, clNone},
        {40, 15, Blue},
        {20, 22, clNone}, // filled
        {75, 10, Red},
        {76, 10, Red},
        {77, 10, clNone},
        {94, 10, Red},
        {85, 1, Red}, // framed
        {85, 2, Red},
        {85, 3, clNone},
        {85, 17, Red},
        {85, 16, clNone},
        {3, 35, clNone},
        {7, 35, Green},
        {24, 35, Green},
        {27, 35, clNone},  // clipped
        {55, 30, Magenta}, // painted
        {75, 40, White},
        {85, 40, Black},            // inverted
        {37, 25, RGB(255, 255, 0)}, // after the bad one
    };
    ExpectSpots(*picture, std::begin(spots), std::end(spots));
}

TEST(Metafile, EmfRegions) {
    Emf emf;
    emf.Add(18, {1}).NullPen();
    emf.Brush(1, Blue).Brush(2, Red).Brush(3, Green).Brush(4, Magenta).Brush(5, Black);
    auto withRegion = [&](std::uint32_t type, std::initializer_list<std::int64_t> before, const Bytes& region,
                          std::initializer_list<std::int64_t> after) {
        std::vector<std::int64_t> values(before);
        values.push_back(std::int64_t(region.size()));
        values.insert(values.end(), after.begin(), after.end());
        Bytes raw;
        for (std::int64_t v : values) AppendLE32(raw, std::uint32_t(v));
        raw.insert(raw.end(), region.begin(), region.end());
        emf.Add(type, {}, raw);
    };
    withRegion(71, {0, 0, 0, 0}, Emf::Region({{10, 5, 30, 15}, {40, 5, 50, 15}}), {1}); // fill blue
    withRegion(72, {0, 0, 0, 0}, Emf::Region({{60, 0, 90, 20}}), {2, 2, 2});            // frame red, 2 x 2
    withRegion(75, {}, Emf::Region({{0, 25, 20, 45}}), {5});                            // clip (copy)
    emf.Add(26, {5, 0}).Select(3).Rectangle(0, 25, 40, 45);                             // moved right by 5
    withRegion(75, {}, Emf::Region({{0, 30, 96, 48}}), {1});                            // and: its lower part
    emf.Select(1).Rectangle(0, 25, 40, 45);
    emf.Add(75, {0, 5}); // no region: no clip
    emf.Select(4);
    withRegion(74, {0, 0, 0, 0}, Emf::Region({{50, 25, 60, 35}}), {}); // paint magenta
    emf.Select(5).Rectangle(70, 30, 80, 45);
    withRegion(73, {0, 0, 0, 0}, Emf::Region({{70, 30, 90, 45}}), {});        // invert
    withRegion(71, {0, 0, 0, 0}, Emf::Region({{40, 30, 48, 40}}, 1000), {1}); // count past the data
    const auto picture = Load(emf.File(96, 48));
    const Spot spots[] = {
        {20, 10, Blue},   {35, 10, clNone}, {45, 10, Blue},   {20, 16, clNone}, {60, 10, Red},    {61, 10, Red},
        {62, 10, clNone}, {89, 10, Red},    {75, 1, Red},     {75, 3, clNone},  {3, 35, clNone},  {7, 27, Green},
        {24, 27, Green},  {27, 27, clNone}, {7, 35, Blue},    {24, 44, Blue},   {27, 35, clNone}, {55, 30, Magenta},
        {75, 40, White},  {85, 40, Black},  {44, 35, clNone},
    };
    ExpectSpots(*picture, std::begin(spots), std::end(spots));
}

constexpr TColor Dest = RGB(0x33, 0x66, 0x99), Pat = RGB(0x0F, 0xF0, 0x55), Src = RGB(0x3C, 0xA5, 0xC3);

struct RopCase {
    int code;
    std::function<TColor(TColor p, TColor s, TColor d)> result;
};

// Each operation in a column: its top half over a drawn colour, its bottom
// half over the untouched picture, which counts as white paper.
void ExpectColumns(const TMetafile& picture, const std::vector<RopCase>& cases, int columnWidth, bool keepsPaper(int)) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "operation " << std::hex << cases[i].code);
        const int x = int(i) * columnWidth + columnWidth / 2;
        EXPECT_EQ(At(picture, x, 12), cases[i].result(Pat, Src, Dest) & 0xFFFFFF);
        EXPECT_EQ(At(picture, x, 36), keepsPaper(cases[i].code) ? clNone : cases[i].result(Pat, Src, White) & 0xFFFFFF);
    }
}

TEST(Metafile, BinaryRasterOperationsOfPensAndBrushes) {
    const std::vector<RopCase> cases = {
        {13, [](TColor p, TColor, TColor) { return p; }},              // R2_COPYPEN
        {6, [](TColor, TColor, TColor d) { return ~d; }},              // R2_NOT
        {7, [](TColor p, TColor, TColor d) { return p ^ d; }},         // R2_XORPEN
        {9, [](TColor p, TColor, TColor d) { return p & d; }},         // R2_MASKPEN
        {15, [](TColor p, TColor, TColor d) { return p | d; }},        // R2_MERGEPEN
        {11, [](TColor, TColor, TColor d) { return d; }},              // R2_NOP
        {1, [](TColor, TColor, TColor) { return TColor(0); }},         // R2_BLACK
        {16, [](TColor, TColor, TColor) { return TColor(0xFFFFFF); }}, // R2_WHITE
        {4, [](TColor p, TColor, TColor) { return ~p; }},              // R2_NOTCOPYPEN
    };
    Emf emf;
    emf.NullPen().Brush(1, Dest).Brush(2, Pat);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int left = int(i) * 10;
        emf.Select(1).Rectangle(left, 0, left + 10, 24);
        emf.Add(20, {cases[i].code}).Select(2).Rectangle(left, 0, left + 10, 48).Add(20, {13});
    }
    // Pens: a line drawn twice with R2_XORPEN is gone, drawn once it shows.
    emf.Select(1).Rectangle(90, 0, 96, 24).Add(38, {3, 0, 1, 0, Ref(Red)}).Select(3).Add(20, {7});
    for (int y : {12, 12, 5}) emf.Add(27, {90, y}).Add(54, {96, y});
    const auto picture = Load(emf.File(96, 48));
    ExpectColumns(*picture, cases, 10, [](int code) { return code == 11; });
    EXPECT_EQ(At(*picture, 93, 12), Dest);
    EXPECT_EQ(At(*picture, 93, 5), (Red ^ Dest) & 0xFFFFFF);

    // The same records of a WMF: META_SETROP2, and META_PATBLT with PATINVERT.
    Wmf wmf;
    wmf.Add(0x020B, {0, 0}).Add(0x020C, {50, 100}).NullPen().Brush(Dest).Brush(Pat).Select(0).Select(1);
    wmf.Rectangle(0, 0, 100, 50).Add(0x0104, {6}).Rectangle(0, 0, 50, 50).Add(0x0104, {13}).Select(2);
    wmf.Add(0x061D, {0x0049, 0x005A, 50, 20, 0, 70}); // rop, height, width, y, x
    const auto played = Load(wmf.Plain());
    EXPECT_EQ(At(*played, 25, 25), ~Dest & 0xFFFFFF);
    EXPECT_EQ(At(*played, 60, 25), Dest);
    EXPECT_EQ(At(*played, 80, 25), (Pat ^ Dest) & 0xFFFFFF);
}

TEST(Metafile, TernaryRasterOperationsOfBlits) {
    const std::vector<RopCase> cases = {
        {0x00CC0020, [](TColor, TColor s, TColor) { return s; }},              // SRCCOPY
        {0x00EE0086, [](TColor, TColor s, TColor d) { return s | d; }},        // SRCPAINT
        {0x008800C6, [](TColor, TColor s, TColor d) { return s & d; }},        // SRCAND
        {0x00660046, [](TColor, TColor s, TColor d) { return s ^ d; }},        // SRCINVERT
        {0x00440328, [](TColor, TColor s, TColor d) { return s & ~d; }},       // SRCERASE
        {0x00330008, [](TColor, TColor s, TColor) { return ~s; }},             // NOTSRCCOPY
        {0x001100A6, [](TColor, TColor s, TColor d) { return ~(s | d); }},     // NOTSRCERASE
        {0x00C000CA, [](TColor p, TColor s, TColor) { return p & s; }},        // MERGECOPY
        {0x00BB0226, [](TColor, TColor s, TColor d) { return ~s | d; }},       // MERGEPAINT
        {0x00F00021, [](TColor p, TColor, TColor) { return p; }},              // PATCOPY
        {0x00FB0A09, [](TColor p, TColor s, TColor d) { return p | ~s | d; }}, // PATPAINT
        {0x005A0049, [](TColor p, TColor, TColor d) { return p ^ d; }},        // PATINVERT
        {0x00550009, [](TColor, TColor, TColor d) { return ~d; }},             // DSTINVERT
        {0x00000042, [](TColor, TColor, TColor) { return TColor(0); }},        // BLACKNESS
        {0x00FF0062, [](TColor, TColor, TColor) { return TColor(0xFFFFFF); }}, // WHITENESS
    };
    const Dib source = MakeDib(1, 1, {Src});
    Emf emf;
    emf.NullPen().Brush(1, Dest).Brush(2, Pat);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int left = int(i) * 9;
        emf.Select(1).Rectangle(left, 0, left + 9, 24).Select(2);
        emf.StretchBlt(left, 0, 9, 48, std::uint32_t(cases[i].code), source, 1, 1);
    }
    const auto picture = Load(emf.File(144, 48));
    ExpectColumns(*picture, cases, 9, [](int) { return false; });
}

// The image XORed in, the mask ANDed, the image XORed again: the image
// where the mask is black, what was there before where it is white.
TEST(Metafile, TransparentBlitKeepsWhatIsBehind) {
    const Dib image = MakeDib(2, 1, {Red, Black}), mask = MakeDib(2, 1, {Black, White});
    Emf emf;
    emf.NullPen().Brush(1, Blue).Select(1).Rectangle(0, 0, 48, 12);
    emf.StretchBlt(0, 0, 48, 24, 0x00660046, image, 2, 1);
    emf.StretchBlt(0, 0, 48, 24, 0x008800C6, mask, 2, 1);
    emf.StretchBlt(0, 0, 48, 24, 0x00660046, image, 2, 1);
    const auto picture = Load(emf.File(48, 24));
    const Spot spots[] = {{10, 6, Red}, {10, 18, Red}, {36, 6, Blue}, {36, 18, clNone}};
    ExpectSpots(*picture, std::begin(spots), std::end(spots));
}

// Each channel within tolerance of the expected colour, for blends.
void ExpectNear(TColor actual, TColor expected, int tolerance = 2) {
    EXPECT_NEAR(GetRValue(actual), GetRValue(expected), tolerance) << std::hex << actual;
    EXPECT_NEAR(GetGValue(actual), GetGValue(expected), tolerance) << std::hex << actual;
    EXPECT_NEAR(GetBValue(actual), GetBValue(expected), tolerance) << std::hex << actual;
}

using Bmp = Emf::Bitmap;
constexpr std::int64_t NoTransform[6] = {};

// EMR_ALPHABLEND: dest = source * constant + dest * (1 - source alpha * constant),
// the source premultiplied; without AC_SRC_ALPHA the source is opaque.
TEST(Metafile, AlphaBlendMixesByPixelAndConstantAlpha) {
    const Dib halfRed = MakeDib32(2, 1, {0x80800000, 0x00000000}), green24 = MakeDib(1, 1, {Green});
    const Dib green200 = MakeDib32(1, 1, {0xC800C800});
    Dib cut = halfRed;
    cut.Bits.resize(4);
    Emf emf;
    emf.NullPen().Brush(1, Blue).Select(1).Rectangle(0, 0, 96, 48);
    auto blend = [&](int x, int y, int cx, int cy, int sca, bool srcAlpha, int op, const Dib& dib, int w, int h) {
        const std::int64_t function = op | (sca << 16) | ((srcAlpha ? 1 : 0) << 24);
        emf.Blit(114, {0,
                       0,
                       0,
                       0,
                       x,
                       y,
                       cx,
                       cy,
                       function,
                       0,
                       0,
                       NoTransform[0],
                       NoTransform[1],
                       NoTransform[2],
                       NoTransform[3],
                       NoTransform[4],
                       NoTransform[5],
                       0,
                       0,
                       Bmp{&dib},
                       w,
                       h});
    };
    blend(0, 0, 48, 24, 255, true, 0, halfRed, 2, 1);
    blend(48, 0, 48, 24, 64, false, 0, green24, 1, 1);
    blend(0, 24, 48, 24, 128, true, 0, green200, 1, 1);
    blend(48, 24, 24, 24, 255, true, 0, green24, 1, 1);  // no alpha in 24 bits: opaque
    blend(72, 24, 24, 24, 255, false, 1, green24, 1, 1); // not AC_SRC_OVER: skipped
    blend(72, 24, 24, 24, 255, false, 0, cut, 2, 1);     // rows cut short: skipped
    const auto picture = Load(emf.File(96, 48));
    ExpectNear(At(*picture, 12, 12), RGB(128, 0, 127));
    EXPECT_EQ(At(*picture, 36, 12), Blue);
    ExpectNear(At(*picture, 72, 12), RGB(0, 64, 191));
    ExpectNear(At(*picture, 24, 36), RGB(0, 100, 155));
    EXPECT_EQ(At(*picture, 60, 36), Green);
    EXPECT_EQ(At(*picture, 84, 36), Blue);
}

// EMR_TRANSPARENTBLT: the source stretched, its pixels of the key left out.
TEST(Metafile, TransparentBltLeavesOutTheColourKey) {
    const Dib source = MakeDib(3, 1, {Red, Green, Blue});
    Emf emf;
    emf.NullPen().Brush(1, Magenta).Select(1).Rectangle(0, 0, 96, 24);
    auto blit = [&](int x, int y, int cx, int cy, const Dib* dib, int sx, int w) {
        emf.Blit(116, {0,
                       0,
                       0,
                       0,
                       x,
                       y,
                       cx,
                       cy,
                       Ref(Green),
                       sx,
                       0,
                       NoTransform[0],
                       NoTransform[1],
                       NoTransform[2],
                       NoTransform[3],
                       NoTransform[4],
                       NoTransform[5],
                       0,
                       0,
                       Bmp{dib},
                       w,
                       1});
    };
    blit(0, 0, 96, 24, &source, 0, 3);
    blit(0, 24, 48, 24, &source, 1, 2);  // over the untouched picture, from the second pixel
    blit(48, 24, 48, 24, nullptr, 0, 3); // no bitmap: skipped
    const auto picture = Load(emf.File(96, 48));
    const Spot spots[] = {{16, 12, Red},    {48, 12, Magenta}, {80, 12, Blue},
                          {12, 36, clNone}, {36, 36, Blue},    {72, 36, clNone}};
    ExpectSpots(*picture, std::begin(spots), std::end(spots));
}

// EMR_MASKBLT: the foreground operation where the mask has a 1 bit, the
// background one where it has a 0 bit or ends; without a mask the
// foreground one everywhere; a mask that is not monochrome refuses the record.
TEST(Metafile, MaskBltChoosesTheOperationByTheMask) {
    const Dib source = MakeDib(16, 8, std::vector<TColor>(16 * 8, Src));
    const Dib mask = MakeMask(std::vector<std::string>(8, "00001111111100000000"));
    Emf emf;
    emf.NullPen().Brush(1, Dest).Brush(2, Pat).Select(1).Rectangle(0, 0, 48, 24).Select(2);
    auto blit = [&](int x, int y, int cx, int cy, std::uint32_t rop4, const Dib* src, int maskX, const Dib* maskDib) {
        emf.Blit(78, {0,
                      0,
                      0,
                      0,
                      x,
                      y,
                      cx,
                      cy,
                      rop4,
                      0,
                      0,
                      NoTransform[0],
                      NoTransform[1],
                      NoTransform[2],
                      NoTransform[3],
                      NoTransform[4],
                      NoTransform[5],
                      0,
                      0,
                      Bmp{src},
                      maskX,
                      0,
                      0,
                      Bmp{maskDib}});
    };
    constexpr std::uint32_t InvertOrMerge = 0xC0660046; // SRCINVERT on 1 bits, MERGECOPY on 0 bits
    blit(0, 0, 16, 8, InvertOrMerge, &source, 4, &mask);
    blit(24, 0, 16, 8, 0xAAF00021, nullptr, 4, &mask); // PATCOPY on 1 bits, the destination kept on 0 bits
    blit(0, 12, 8, 8, InvertOrMerge, &source, 0, nullptr);
    blit(24, 12, 8, 8, InvertOrMerge, &source, 0, &source);
    blit(40, 12, 8, 8, InvertOrMerge, &source, 100, &mask); // no bit of the mask in reach
    const auto picture = Load(emf.File(48, 24));
    const Spot spots[] = {
        {2, 4, (Src ^ Dest) & 0xFFFFFF},
        {7, 4, (Src ^ Dest) & 0xFFFFFF},
        {9, 4, Pat & Src},
        {14, 4, Pat & Src},
        {26, 4, Pat},
        {31, 4, Pat},
        {34, 4, Dest},
        {38, 4, Dest},
        {4, 16, (Src ^ Dest) & 0xFFFFFF},
        {28, 16, Dest},
        {44, 16, Pat & Src},
    };
    ExpectSpots(*picture, std::begin(spots), std::end(spots));
}

// EMR_PLGBLT: the source rectangle onto the parallelogram of three corners
// (upper-left, upper-right, lower-left), the destination kept where the
// mask has 0 bits; corners on one line or a colour mask refuse the record.
TEST(Metafile, PlgBltMapsTheSourceOntoAParallelogram) {
    const Dib source = MakeDib(2, 2, {Red, Green, Blue, RGB(255, 255, 0)});
    const Dib mask = MakeMask({"11", "01"});
    Emf emf;
    emf.NullPen().Brush(1, Dest).Select(1).Rectangle(0, 0, 96, 24);
    auto blit = [&](std::initializer_list<int> corners, int sx, int sy, int w, int h, const Dib* maskDib) {
        const std::vector<int> c(corners);
        emf.Blit(79, {0,
                      0,
                      0,
                      0,
                      c[0],
                      c[1],
                      c[2],
                      c[3],
                      c[4],
                      c[5],
                      sx,
                      sy,
                      w,
                      h,
                      NoTransform[0],
                      NoTransform[1],
                      NoTransform[2],
                      NoTransform[3],
                      NoTransform[4],
                      NoTransform[5],
                      0,
                      0,
                      Bmp{&source},
                      0,
                      0,
                      0,
                      Bmp{maskDib}});
    };
    blit({20, 0, 20, 20, 0, 0}, 0, 0, 2, 2, &mask);     // turned a quarter clockwise
    blit({28, 0, 44, 0, 28, 16}, 1, 0, 1, 2, nullptr);  // the right column, stretched
    blit({50, 0, 60, 10, 70, 20}, 0, 0, 2, 2, nullptr); // corners on one line
    blit({72, 0, 92, 0, 72, 20}, 0, 0, 2, 2, &source);  // a mask in colour
    const auto picture = Load(emf.File(96, 24));
    const Spot spots[] = {
        {15, 5, Red},
        {15, 15, Green},
        {5, 5, Dest},
        {5, 15, RGB(255, 255, 0)},
        {24, 10, Dest},
        {36, 4, Green},
        {36, 12, RGB(255, 255, 0)},
        {46, 4, Dest},
        {36, 20, Dest},
        {60, 10, Dest},
        {55, 15, Dest},
        {82, 10, Dest},
    };
    ExpectSpots(*picture, std::begin(spots), std::end(spots));
}

// META_BITBLT and META_STRETCHBLT carrying a device bitmap (BITMAP16, rows
// top first): monochrome bits take the text colour (0) and the background
// colour (1); 4-bit pixels the standard 16 colours. Bitmaps whose rows are
// not all there, or too narrow for their width, or of a depth without
// fixed colours, are skipped; the records without a bitmap still paint.
TEST(Metafile, WmfBlitsOfDeviceBitmaps) {
    auto bitmap16 = [](int width, int height, int widthBytes, int depth, const Bytes& rows) {
        Bytes out;
        for (int w : {0, width, height, widthBytes}) AppendLE16(out, w);
        out.push_back(1);
        out.push_back(std::uint8_t(depth));
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    };
    Wmf wmf;
    wmf.Add(0x020B, {0, 0}).Add(0x020C, {50, 100}).Color(0x0201, Blue).Color(0x0209, Red);
    // rop (SRCCOPY), source height and width, y and x, destination height and width, y and x.
    wmf.Add(0x0B23, {0x0020, 0x00CC, 2, 16, 0, 0, 20, 32, 0, 0}, bitmap16(16, 2, 2, 1, {0xFF, 0x00, 0x00, 0xFF}));
    // rop, source y and x, height and width, destination y and x.
    wmf.Add(0x0922, {0x0020, 0x00CC, 0, 0, 1, 2, 0, 40}, bitmap16(2, 1, 6, 24, {0, 255, 0, 255, 0, 255}));
    wmf.Add(0x0B23, {0x0020, 0x00CC, 1, 2, 0, 0, 10, 20, 0, 50}, bitmap16(2, 1, 2, 4, {0x9C, 0}));
    wmf.Add(0x0B23, {0x0020, 0x00CC, 1, 1, 0, 0, 10, 10, 10, 50}, bitmap16(1, 1, 2, 16, {0xE0, 0x03}));
    wmf.Add(0x0B23, {0x0020, 0x00CC, 1, 1, 0, 0, 10, 10, 10, 60}, bitmap16(1, 1, 4, 32, {255, 0, 0, 0}));
    wmf.Brush(Green).Select(0);
    wmf.Add(0x0922, {0x0021, 0x00F0, 0, 0, 0, 10, 10, 30, 0}); // PATCOPY, no bitmap
    wmf.Add(0x0B23, {0x0020, 0x00CC, 4, 16, 0, 0, 20, 20, 0, 80}, bitmap16(16, 4, 2, 1, {0xFF, 0, 0, 0xFF}));
    wmf.Add(0x0B23, {0x0020, 0x00CC, 1, 2, 0, 0, 10, 10, 30, 80}, bitmap16(2, 1, 4, 24, {0, 255, 0, 255}));
    wmf.Add(0x0B23, {0x0020, 0x00CC, 1, 2, 0, 0, 10, 10, 40, 80}, bitmap16(2, 1, 2, 8, {1, 2}));
    const auto picture = Load(wmf.Plain());
    const Spot spots[] = {
        {8, 5, Blue},     {24, 5, Red},     {8, 15, Red},     {24, 15, Blue}, // monochrome, top row first
        {40, 0, Green},   {41, 0, Magenta},                                   // 24 bits, not stretched
        {55, 5, Red},     {65, 5, Blue},                                      // 4 bits
        {55, 15, Green},  {65, 15, Blue},                                     // 16 and 32 bits
        {5, 35, Green},                                                       // no bitmap
        {90, 10, clNone}, {85, 35, clNone}, {85, 45, clNone},                 // refused
    };
    ExpectSpots(*picture, std::begin(spots), std::end(spots));
}

// Characters placed by the advances of the record, not by the font: ink
// at each place and none between.
TEST(Metafile, TextAdvancesPlaceEachCharacter) {
    {
        SCOPED_TRACE("WMF, odd length padded");
        Wmf wmf;
        wmf.Add(0x020B, {0, 0}).Add(0x020C, {50, 100}).Add(0x0102, {1});
        Bytes face(8, 0);
        face.insert(face.end(), {'S', 'a', 'n', 's'});
        face.resize(40, 0);
        wmf.Add(0x02FB, {-20, 0, 0, 0, 400}, face).Select(0);
        Bytes text{'H', 'H', 'H', 0};
        for (int dx : {40, 40, 10}) AppendLE16(text, dx);
        wmf.Add(0x0A32, {5, 5, 3, 0}, text);
        const auto picture = Load(wmf.Plain());
        EXPECT_TRUE(InkIn(*picture, TRect{3, 0, 24, 40}));
        EXPECT_FALSE(InkIn(*picture, TRect{24, 0, 43, 50}));
        EXPECT_TRUE(InkIn(*picture, TRect{43, 0, 64, 40}));
        EXPECT_FALSE(InkIn(*picture, TRect{64, 0, 83, 50}));
        EXPECT_TRUE(InkIn(*picture, TRect{83, 0, 100, 40}));
    }
    {
        SCOPED_TRACE("EMF");
        Emf emf;
        emf.Add(18, {1});
        Bytes font;
        for (int v : {-20, 0, 0, 0, 400, 0}) AppendLE32(font, std::uint32_t(v));
        for (char c : std::string("Sans")) AppendLE16(font, c);
        font.resize(92, 0);
        emf.Add(82, {1}, font).Select(1);
        Bytes text;
        for (int c : {'H', 'H'}) AppendLE16(text, c);
        for (int dx : {60, 10}) AppendLE32(text, std::uint32_t(dx));
        emf.Add(84, {0, 0, 0, 0, 1, 0, 0, 5, 5, 2, 76, 0, 0, 0, 0, 0, 80}, text);
        // An array past the record's end is not used: the font places the characters.
        emf.Add(84, {0, 0, 0, 0, 1, 0, 0, 5, 26, 2, 76, 0, 0, 0, 0, 0, 1000}, text);
        const auto picture = Load(emf.File(96, 48));
        EXPECT_TRUE(InkIn(*picture, TRect{3, 0, 24, 24}));
        EXPECT_FALSE(InkIn(*picture, TRect{24, 0, 63, 24}));
        EXPECT_TRUE(InkIn(*picture, TRect{63, 0, 90, 24}));
        EXPECT_TRUE(InkIn(*picture, TRect{20, 26, 40, 48}));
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
