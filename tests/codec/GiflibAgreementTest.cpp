// Decoding agrees with giflib: on pictures giflib's encoder makes, and on
// every shared test file both decoders read as well-formed.
#include "GifTestSupport.h"
#include "GiflibOracle.h"
#include "SharedData.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vv::test {
namespace {

// Runs of one colour mixed with noise, so that the table holds long strings
// as well as short ones.
std::vector<std::uint8_t> MixedIndices(int width, int height, int bits, std::uint32_t seed) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const unsigned colours = 1u << bits;
    std::uint32_t state = seed;
    auto next = [&] {
        state = state * 1664525 + 1013904223;
        return state >> 8;
    };
    for (std::size_t i = 0; i < pixels.size();) {
        const std::size_t run = next() % 4 == 0 ? 1 + next() % 60 : 1;
        const auto colour = static_cast<std::uint8_t>(next() % colours);
        for (std::size_t k = 0; k < run && i < pixels.size(); ++k) pixels[i++] = colour;
    }
    return pixels;
}

struct AgreementCase {
    int Bits;
    bool Interlaced;
    bool Local;
};

class GiflibAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(GiflibAgreement, DecodedIndicesEqualGiflibs) {
    const AgreementCase c = GetParam();
    // Two frames smaller than the screen, one of them wide enough for long strings.
    std::vector<GiflibFrameSpec> frames = {
        {3, 2, 31, 19, c.Interlaced, c.Local ? c.Bits : 0, MixedIndices(31, 19, c.Bits, 7u + c.Bits)},
        {0, 1, 300, 40, c.Interlaced, c.Local ? c.Bits : 0, MixedIndices(300, 40, c.Bits, 99u + c.Bits)},
    };
    const Bytes bytes = MakeWithGiflib(320, 48, c.Local ? 1 : c.Bits, frames);
    const auto oracle = ReadWithGiflib(bytes);
    ASSERT_TRUE(oracle);
    TGIFImage image;
    LoadBytes(image, bytes);
    ASSERT_EQ(image.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(oracle->Frames[static_cast<std::size_t>(i)].Indices, frames[static_cast<std::size_t>(i)].Indices);
        EXPECT_TRUE(FrameIndices(*image.Frames(i)) == frames[static_cast<std::size_t>(i)].Indices) << "frame " << i;
        EXPECT_EQ(image.Frames(i)->RowsInterlaced(), c.Interlaced);
        EXPECT_EQ(image.Frames(i)->UsesLocalTable(), c.Local);
        EXPECT_FALSE(image.Frames(i)->Damaged());
    }
}

std::vector<AgreementCase> AgreementCases() {
    std::vector<AgreementCase> cases;
    for (int bits = 1; bits <= 8; ++bits)
        for (bool interlaced : {false, true})
            for (bool local : {false, true}) cases.push_back({bits, interlaced, local});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Depths, GiflibAgreement, testing::ValuesIn(AgreementCases()),
                         [](const testing::TestParamInfo<AgreementCase>& info) {
                             return std::to_string(info.param.Bits) + "bits" +
                                    (info.param.Interlaced ? "Interlaced" : "") + (info.param.Local ? "Local" : "");
                         });

// Long runs in narrow frames give strings that span several rows.
TEST(GiflibAgreementNarrow, StringsSpanningRowsDecodeAlike) {
    for (int width : {1, 2, 5, 17}) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (interlaced ? " interlaced" : ""));
            const int height = 300;
            std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
            for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i / 700 % 3);
            const Bytes bytes = MakeWithGiflib(width, height, 8, {{0, 0, width, height, interlaced, 0, indices}});
            TGIFImage image;
            LoadBytes(image, bytes);
            EXPECT_TRUE(FrameIndices(*image.Frames(0)) == indices);
        }
    }
}

// Every shared test file that giflib reads and whose frames decode without
// damage gives the same indices in both decoders. Frames whose data use a
// code size other than their colour table's are left out: for them the
// table's size decides which codes stand for single pixels.
TEST(GiflibAgreementOnFiles, SharedTestFilesDecodeAlike) {
    namespace fs = std::filesystem;
    VV_NEED_SHARED_DATA("conformance/gif-test-suite");
    VV_NEED_SHARED_DATA("conformance/malformed");
    int compared = 0;
    for (const char* folder : {"gif-test-suite", "malformed"}) {
        for (const auto& entry : fs::directory_iterator(SharedDataPath("conformance") / folder)) {
            if (entry.path().extension() != ".gif") continue;
            SCOPED_TRACE(entry.path().filename().string());
            const Bytes bytes = ReadFile(entry.path().string());
            if (bytes.empty()) continue;
            // Files our reader refuses (among them pictures too large to
            // allocate) are not handed to giflib.
            TGIFImage image;
            try {
                LoadBytes(image, bytes);
                image.DecodeAll();
            } catch (const Exception&) {
                continue;
            }
            const auto oracle = ReadWithGiflib(bytes);
            if (!oracle) continue;
            const int frames = std::min(image.Count(), static_cast<int>(oracle->Frames.size()));
            for (int i = 0; i < frames; ++i) {
                TGIFFrame& frame = *image.Frames(i);
                const GiflibFrame& theirs = oracle->Frames[static_cast<std::size_t>(i)];
                const TGIFItem& item = *frame.ItemData();
                const int codeSize = item.FEncoded->Memory()[0];
                if (frame.Damaged() || codeSize != std::max<int>(2, item.FColorBits)) continue;
                if (theirs.Width != item.FDimensions.X || theirs.Height != item.FDimensions.Y) continue;
                EXPECT_TRUE(FrameIndices(frame) == theirs.Indices) << "frame " << i;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 50);
}

} // namespace
} // namespace vv::test
