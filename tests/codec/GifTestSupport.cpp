/*
 * Builds GIF byte streams for the codec tests, either block by block or through giflib's encoder,
 * and unpacks decoded frames back to palette indices. BitPacker collects variable-width codes
 * least significant bit first, and its Finish wraps them in the code size byte, sub-blocks of at
 * most 255 bytes and a zero terminator; PlainLzw and PackCodes both feed it. GifBuilder appends
 * each block to one vector in call order, so callers must call its methods in stream order and add
 * the trailer themselves. MakeWithGiflib has giflib write into a vector through the OutputToVector
 * callback, using colour maps from GrayMap.
 */
#include "GifTestSupport.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Streams.h"

#include <gif_lib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vv::test {

namespace {

// Holds pending bits in a 64-bit accumulator and moves whole bytes into FData as soon as eight or
// more are pending.
class BitPacker {
public:
    // The code is ORed in above the bits already held, so it must fit in width bits and FBits plus
    // width must stay within 64. Example: Put(4,3) then Put(1,3) leaves FAcc = 4 | 1<<3 = 12 and
    // FBits 6, with no byte emitted yet.
    void Put(unsigned code, int width) {
        FAcc |= std::uint64_t(code) << FBits;
        FBits += width;
        while (FBits >= 8) {
            FData.push_back(static_cast<std::uint8_t>(FAcc));
            FAcc >>= 8;
            FBits -= 8;
        }
    }
    Bytes Finish(int minCodeSize) {
        // The last partial byte goes out with its unused high bits zero.
        if (FBits > 0) FData.push_back(static_cast<std::uint8_t>(FAcc));
        Bytes out{static_cast<std::uint8_t>(minCodeSize)};
        // 300 data bytes give a 255-byte block and then a 45-byte block; with no data the loop is
        // skipped and only the code size byte and terminator remain.
        for (std::size_t i = 0; i < FData.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, FData.size() - i);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), FData.begin() + static_cast<std::ptrdiff_t>(i),
                       FData.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        out.push_back(0);
        return out;
    }

private:
    std::uint64_t FAcc = 0;
    int FBits = 0;
    Bytes FData;
};

// giflib's write callback: UserData is the Bytes handed to EGifOpen, and returning count reports
// every byte as written.
int OutputToVector(GifFileType* file, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(file->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// Builds 1<<bits entries: red ramps from 0 to 255, green is its inverse and blue is i*7 wrapped to
// a byte. With bits 1 the entries are (0,255,0) and (255,0,7). The caller frees the map with
// GifFreeMapObject.
ColorMapObject* GrayMap(int bits) {
    const int count = 1 << bits;
    std::vector<GifColorType> colors(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<GifByteType>(i * 255 / (count - 1));
        colors[static_cast<std::size_t>(i)] =
            GifColorType{v, static_cast<GifByteType>(255 - v), static_cast<GifByteType>(i * 7)};
    }
    return GifMakeMapObject(count, colors.data());
}

} // namespace

// After a clear code the first literal adds no table entry and each later one adds one, so clear-2
// literals leave the next free code at 2*clear-1, below the 2*clear at which the width would grow.
// Example: minCodeSize 2 gives clear 4, width 3 and two literals per clear, with the next free
// code going from 6 to 7.
Bytes PlainLzw(const std::vector<std::uint8_t>& pixels, int minCodeSize, bool withEnd) {
    const unsigned clear = 1u << minCodeSize;
    const int width = minCodeSize + 1;
    const std::size_t perClear = clear - 2;
    BitPacker packer;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % perClear == 0) packer.Put(clear, width);
        packer.Put(pixels[i], width);
    }
    // Even empty pixel data begins with a clear code.
    if (pixels.empty()) packer.Put(clear, width);
    // clear+1 is the end-of-information code.
    if (withEnd) packer.Put(clear + 1, width);
    return packer.Finish(minCodeSize);
}

// Codes and widths are written exactly as the test lists them, so it can build streams PlainLzw
// never makes, such as ones with grown widths or bad codes.
Bytes PackCodes(int minCodeSize, const std::vector<std::pair<unsigned, int>>& codesAndWidths) {
    BitPacker packer;
    for (auto [code, width] : codesAndWidths) packer.Put(code, width);
    return packer.Finish(minCodeSize);
}

// Exactly six bytes are copied, so the signature must be at least six characters long.
GifBuilder::GifBuilder(const char* signature) { FBytes.assign(signature, signature + 6); }

GifBuilder& GifBuilder::Screen(int width, int height, int tableBits, int background, std::vector<TGIFTriple> colors) {
    AppendLE16(FBytes, width);
    AppendLE16(FBytes, height);
    // 0x80 sets the global table flag, 0x70 a colour resolution of 7, and the low bits give the
    // size as tableBits-1. Example: tableBits 4 gives 0xB3.
    FBytes.push_back(static_cast<std::uint8_t>(tableBits ? 0x80 | 0x70 | (tableBits - 1) : 0));
    FBytes.push_back(static_cast<std::uint8_t>(background));
    // Pixel aspect ratio byte, left as 0.
    FBytes.push_back(0);
    if (tableBits) {
        const int count = 1 << tableBits;
        for (int i = 0; i < count; ++i) {
            if (i < static_cast<int>(colors.size())) {
                const TGIFTriple& c = colors[static_cast<std::size_t>(i)];
                FBytes.insert(FBytes.end(), {c.Red, c.Green, c.Blue});
            } else {
                const auto v = static_cast<std::uint8_t>(i);
                // Entries beyond the given colours are grays (i,i,i); i fits a byte because a
                // table has at most 256 entries.
                FBytes.insert(FBytes.end(), {v, v, v});
            }
        }
    }
    return *this;
}

GifBuilder& GifBuilder::Control(std::uint8_t packed, std::uint16_t delay, std::uint8_t transparentIndex) {
    // Graphic control extension: introducer, label 0xF9 and block size 4, then packed, a
    // little-endian delay, the transparent index and a zero terminator.
    FBytes.insert(FBytes.end(), {0x21, 0xF9, 4, packed});
    AppendLE16(FBytes, delay);
    FBytes.insert(FBytes.end(), {transparentIndex, 0});
    return *this;
}

GifBuilder& GifBuilder::Comment(std::initializer_list<std::string> subBlocks) {
    FBytes.insert(FBytes.end(), {0x21, 0xFE});
    for (const std::string& s : subBlocks) {
        // Each string becomes one sub-block prefixed by its length; an empty string writes a zero
        // byte, which a reader takes as the terminator.
        FBytes.push_back(static_cast<std::uint8_t>(s.size()));
        FBytes.insert(FBytes.end(), s.begin(), s.end());
    }
    FBytes.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::Application(const std::string& identifier11, const Bytes& firstSubBlock) {
    FBytes.insert(FBytes.end(), {0x21, 0xFF, 11});
    // Only the first 11 characters are used, and the identifier must have at least that many.
    FBytes.insert(FBytes.end(), identifier11.begin(), identifier11.begin() + 11);
    FBytes.push_back(static_cast<std::uint8_t>(firstSubBlock.size()));
    FBytes.insert(FBytes.end(), firstSubBlock.begin(), firstSubBlock.end());
    FBytes.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::PlainText() {
    // A fixed plain text extension: a 12-byte header followed by one two-byte sub-block, for tests
    // where readers must skip this block.
    FBytes.insert(FBytes.end(), {0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0, 2, 'h', 'i', 0});
    return *this;
}

GifBuilder& GifBuilder::Image(int left, int top, int width, int height, const Bytes& imageData, int localBits,
                              bool interlaced) {
    FBytes.push_back(0x2C);
    AppendLE16(FBytes, left);
    AppendLE16(FBytes, top);
    AppendLE16(FBytes, width);
    AppendLE16(FBytes, height);
    // 0x80 marks a local table whose size is localBits-1 in the low bits; 0x40 marks interlaced
    // rows.
    FBytes.push_back(static_cast<std::uint8_t>((localBits ? 0x80 | (localBits - 1) : 0) | (interlaced ? 0x40 : 0)));
    for (int i = 0; localBits && i < (1 << localBits); ++i) {
        const auto v = static_cast<std::uint8_t>(255 - i);
        // Local entries are (255-i, i, 255-i), so they differ from the global grays.
        FBytes.insert(FBytes.end(), {v, static_cast<std::uint8_t>(i), v});
    }
    // imageData goes in as given, so it must already hold the code size byte, the sub-blocks and
    // any terminator, as PlainLzw and PackCodes return them.
    FBytes.insert(FBytes.end(), imageData.begin(), imageData.end());
    return *this;
}

GifBuilder& GifBuilder::Raw(std::initializer_list<std::uint8_t> bytes) {
    // Raw bytes are added without any framing, so tests can build broken or unusual streams.
    FBytes.insert(FBytes.end(), bytes);
    return *this;
}

GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
    FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
    return *this;
}

GifBuilder& GifBuilder::Trailer() {
    // Added only on request, so streams can also be left without a trailer.
    FBytes.push_back(0x3B);
    return *this;
}

void LoadBytes(TGIFImage& image, const Bytes& bytes) {
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    image.LoadFromStream(stream);
}

// At 8 bits each byte is one index; at 4 bits the even x is the high nibble, so x=5 reads row[2] &
// 15; any other depth is read as 1 bit per pixel, most significant bit first.
std::vector<std::uint8_t> FrameIndices(TGIFFrame& frame) {
    TBitmap& bitmap = frame.DecodedBitmap();
    const int bits = bitmap.BitsPerPixel();
    std::vector<std::uint8_t> indices;
    indices.reserve(static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bits == 8)
                indices.push_back(row[x]);
            else if (bits == 4)
                indices.push_back(static_cast<std::uint8_t>(x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4));
            else
                indices.push_back(static_cast<std::uint8_t>((row[x / 8] >> (7 - x % 8)) & 1));
        }
    }
    return indices;
}

Bytes MakeWithGiflib(int screenWidth, int screenHeight, int globalBits, const std::vector<GiflibFrameSpec>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, OutputToVector, &error);
    if (!file) throw std::runtime_error(GifErrorString(error));
    // Requests the GIF89a signature.
    EGifSetGifVersion(file, true);
    ColorMapObject* global = GrayMap(globalBits);
    bool ok = EGifPutScreenDesc(file, screenWidth, screenHeight, globalBits, 0, global) == GIF_OK;
    for (const GiflibFrameSpec& f : frames) {
        // Frames with LocalBits 0 pass no map and use the global table; GifFreeMapObject accepts
        // null.
        ColorMapObject* local = f.LocalBits ? GrayMap(f.LocalBits) : nullptr;
        // Once ok is false, the && skips later giflib calls, but the loops still run so that the
        // maps are freed and the file is closed.
        ok = ok && EGifPutImageDesc(file, f.Left, f.Top, f.Width, f.Height, f.Interlaced, local) == GIF_OK;
        GifFreeMapObject(local);
        // giflib writes rows in the order given: interlaced frames get them in interlace order.
        std::vector<int> order;
        if (f.Interlaced) {
            for (int pass = 0; pass < 4; ++pass) {
                // The four interlace passes: rows 0,8,.., then 4,12,.., then 2,6,.., then the odd
                // rows. For height 5 the order is 0,4,2,1,3.
                const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int y = start[pass]; y < f.Height; y += step[pass]) order.push_back(y);
            }
        } else {
            for (int y = 0; y < f.Height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // Row y is Indices[y*Width, (y+1)*Width), so Indices must hold at least Width*Height
            // entries.
            std::vector<GifPixelType> row(f.Indices.begin() + static_cast<std::ptrdiff_t>(y) * f.Width,
                                          f.Indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * f.Width);
            ok = ok && EGifPutLine(file, row.data(), f.Width) == GIF_OK;
        }
    }
    GifFreeMapObject(global);
    // EGifCloseFile comes first in the && so that it runs even after an earlier failure.
    ok = EGifCloseFile(file, &error) == GIF_OK && ok;
    if (!ok) throw std::runtime_error("giflib could not write the test picture");
    return out;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vv::test
