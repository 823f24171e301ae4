// Writing GIF streams, one element after the other, built whole in memory
// before the destination sees a byte.
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace vv {

namespace {

constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t Trailer = 0x3B;

// Every line as one data sub-block (cut at 255 bytes, empty lines dropped), then the terminator.
void PutSubBlocks(TStream& out, const TStrings* lines) {
    if (lines)
        for (const std::string& line : *lines) {
            const std::uint8_t length = static_cast<std::uint8_t>(std::min<std::size_t>(line.size(), 255));
            if (length == 0) continue;
            out.WriteByte(length);
            out.WriteBuffer(line.data(), length);
        }
    out.WriteByte(0);
}

void PutExtension(TStream& out, const TExtension& extension) {
    out.WriteByte(ExtensionIntroducer);
    out.WriteByte(ExtensionLabel(extension.FCategory));
    switch (extension.FCategory) {
    case ekGraphicControl: out.WriteBuffer(extension.FBlockBytes.data(), 6); break;
    case ekPlainText:
        out.WriteBuffer(extension.FBlockBytes.data(), 13);
        PutSubBlocks(out, extension.FSubBlocks.get());
        break;
    case ekApplication:
        out.WriteBuffer(extension.FBlockBytes.data(), 12);
        PutSubBlocks(out, extension.FSubBlocks.get());
        break;
    case ekComment: PutSubBlocks(out, extension.FSubBlocks.get()); break;
    }
}

// The table and, should its count fall short of the size field, zero entries
// up to 2^bits so that the stream stays well-formed.
void PutColorTable(TStream& out, const TGIFColorMap& map, int bits) {
    std::uint8_t bytes[256 * 3] = {};
    const int count = std::min(map.Count, 256);
    for (int i = 0; i < count; ++i) {
        const TGIFTriple& entry = map.Entries[static_cast<std::size_t>(i)];
        bytes[3 * i] = entry.Red;
        bytes[3 * i + 1] = entry.Green;
        bytes[3 * i + 2] = entry.Blue;
    }
    out.WriteBuffer(bytes, std::size_t(3) << bits);
}

// Whether table-based image data end with their terminator. Data read from
// a file that stops inside a frame lack it; writing them as they are would
// swallow whatever follows in the stream.
bool EndsWithTerminator(const TMemoryStream& data) {
    const std::uint8_t* bytes = data.Memory();
    const std::size_t size = data.DataSize();
    std::size_t position = 1; // after the code size byte
    while (position < size && bytes[position] != 0) position += bytes[position] + 1u;
    return position < size;
}

// The background index byte. No background colour: an index past the table,
// which reads back as none (a full table leaves no such index: 0). A colour
// the table lacks: its nearest entry.
std::uint8_t WrittenBackgroundIndex(const TGIFColorMap& global, TColor background, int index) {
    if (background == clNone) return static_cast<std::uint8_t>(global.Count < 256 ? global.Count : 0);
    if (index >= 0) return static_cast<std::uint8_t>(index);
    const TColor rgb = ColorToRGB(background);
    int nearest = 0;
    long best = -1;
    for (int i = 0; i < global.Count; ++i) {
        const TGIFTriple& e = global.Entries[static_cast<std::size_t>(i)];
        const long dr = e.Red - GetRValue(rgb), dg = e.Green - GetGValue(rgb), db = e.Blue - GetBValue(rgb);
        const long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best) best = distance, nearest = i;
    }
    return static_cast<std::uint8_t>(nearest);
}

void PutHeader(TStream& out, TGIFStandard standard) {
    out.WriteBuffer("GIF", 3);
    out.WriteBuffer(GIFVersionText(standard), 3);
}

void PutLoopExtension(TStream& out, std::uint16_t repeatCount) {
    const std::uint8_t head[] = {ExtensionIntroducer, 0xFF, 0x0B};
    out.WriteBuffer(head, sizeof head);
    out.WriteBuffer("NETSCAPE2.0", 11);
    std::uint8_t data[] = {0x03, 0x01, 0, 0, 0x00};
    WriteLE16(data + 2, repeatCount);
    out.WriteBuffer(data, sizeof data);
}

// The comment after the last frame, when there is one, then the trailer.
void PutTrailer(TStream& out, const TStrings& trailingLines) {
    if (trailingLines.Count() > 0) {
        out.WriteByte(ExtensionIntroducer);
        out.WriteByte(ExtensionLabel(ekComment));
        PutSubBlocks(out, &trailingLines);
    }
    out.WriteByte(Trailer);
}

} // namespace

void TGIFImage::AddBackgroundEntry() {
    if (FBackgroundColor == clNone || BackgroundIndex() >= 0) return;
    const int count = FGlobalData->FGlobalColors.Count;
    if (count >= 256) return;
    // The table doubles (sizes are powers of two); the new entries after
    // the background colour stay black.
    UniqueGlobalData();
    TGIFColorMap& global = FGlobalData->FGlobalColors;
    const TColor rgb = ColorToRGB(FBackgroundColor);
    const auto first = global.Entries.begin() + count;
    std::fill(first, first + count, TGIFTriple{});
    *first = TGIFTriple{GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)};
    global.Count = count * 2;
    FGlobalData->FGlobalBits = static_cast<std::uint8_t>(ColorCountToBits(global.Count));
    FBackgroundIndex = count;
}

void TGIFImage::WriteGIF(TStream& dest, bool withSize) {
    if (FFrames.empty()) throw EInvalidGraphicOperation(SGIFNoDataToWrite);
    EncodeFrames(false);
    const bool writesLoop = FLooping && FFrames.size() >= 2;
    if (FGlobalData->FTrailingLines.Count() > 0 || writesLoop) RequireStandard(gs89a);
    RequireStandard(gs87a);

    TMemoryStream out;
    PutHeader(out, FStandard);
    UpdateScreenSize();
    if (FGlobalData->FGlobalColors.Count >= 1) AddBackgroundEntry();
    const TGIFColorMap& global = FGlobalData->FGlobalColors;
    const int globalBits = global.Count >= 1 ? ColorCountToBits(global.Count) : 0;
    PutScreenDescriptor(out, globalBits);
    if (global.Count > 0) PutColorTable(out, global, globalBits);
    if (writesLoop) PutLoopExtension(out, FRepeatCount);
    for (const auto& frame : FFrames) {
        for (const auto& extension : frame->FExtensionList) PutExtension(out, *extension);
        frame->PutImage(out);
    }
    PutTrailer(out, FGlobalData->FTrailingLines);

    if (withSize) WriteGIFBlockSize(dest, static_cast<std::uint32_t>(out.DataSize()));
    dest.WriteBuffer(out.Memory(), out.DataSize());
}

void TGIFImage::PutScreenDescriptor(TStream& out, int globalBits) {
    std::uint8_t descriptor[7] = {};
    WriteLE16(descriptor, FScreenWidth);
    WriteLE16(descriptor + 2, FScreenHeight);
    if (globalBits > 0) {
        descriptor[4] = static_cast<std::uint8_t>(0x80 | ((globalBits - 1) << 4) | (globalBits - 1));
        descriptor[5] = WrittenBackgroundIndex(FGlobalData->FGlobalColors, FBackgroundColor, BackgroundIndex());
    }
    descriptor[6] = FGlobalData->FAspect;
    out.WriteBuffer(descriptor, sizeof descriptor);
}

// The image descriptor, the local table and the table-based image data.
void TGIFFrame::PutImage(TStream& out) {
    TGIFItem& item = *FItemData;
    std::uint8_t descriptor[10] = {ImageSeparator};
    WriteLE16(descriptor + 1, static_cast<std::uint32_t>(FOrigin.X));
    WriteLE16(descriptor + 3, static_cast<std::uint32_t>(FOrigin.Y));
    WriteLE16(descriptor + 5, static_cast<std::uint32_t>(item.FDimensions.X));
    WriteLE16(descriptor + 7, static_cast<std::uint32_t>(item.FDimensions.Y));
    if (FUsesLocalTable) {
        item.FColorBits = static_cast<std::uint8_t>(SmallestBitsFor(item.FColors.Count));
        descriptor[9] = static_cast<std::uint8_t>(0x80 | (item.FColorBits - 1));
    }
    if (FRowsInterlaced) descriptor[9] |= 0x40;
    out.WriteBuffer(descriptor, sizeof descriptor);
    if (FUsesLocalTable) PutColorTable(out, item.FColors, item.FColorBits);
    out.WriteBuffer(item.FEncoded->Memory(), item.FEncoded->DataSize());
    if (!EndsWithTerminator(*item.FEncoded)) out.WriteByte(0);
}

} // namespace vv
