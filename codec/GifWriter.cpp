// Writing GIF streams: the frame encoding pass, the graphic control and
// comment extensions brought in line with the frame properties, and the
// stream itself, built whole in memory before the destination sees a byte.
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace vv {

namespace {

constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t Trailer = 0x3B;

void Put16(TStream& out, std::uint32_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    out.WriteBuffer(bytes, 2);
}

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

int SmallestBitsFor(int count) {
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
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

void PutLoopExtension(TStream& out, std::uint16_t repeatCount) {
    const std::uint8_t head[] = {ExtensionIntroducer, 0xFF, 0x0B};
    out.WriteBuffer(head, sizeof head);
    out.WriteBuffer("NETSCAPE2.0", 11);
    const std::uint8_t data[] = {0x03, 0x01, static_cast<std::uint8_t>(repeatCount),
                                 static_cast<std::uint8_t>(repeatCount >> 8), 0x00};
    out.WriteBuffer(data, sizeof data);
}

} // namespace

void TGIFFrame::SyncExtensions() {
    TExtension* control = FindExtension(FExtensionList, ekGraphicControl);
    if (!control && (FDelay != 0 || FKeyColor != clNone || FUndrawMethod != 0)) {
        auto created = std::make_unique<TExtension>(ekGraphicControl);
        created->FBlockBytes[0] = 4;
        control = created.get();
        FExtensionList.push_back(std::move(created));
    }
    if (control) {
        std::uint8_t* block = control->FBlockBytes.data();
        const std::uint16_t delay = static_cast<std::uint16_t>(FDelay / 10);
        block[2] = static_cast<std::uint8_t>(delay);
        block[3] = static_cast<std::uint8_t>(delay >> 8);
        const int keyIndex = TransparentIndex();
        if (keyIndex >= 0) {
            block[4] = static_cast<std::uint8_t>(keyIndex);
            block[1] |= 0x01;
        } else {
            block[1] &= static_cast<std::uint8_t>(~0x01);
        }
        block[1] = static_cast<std::uint8_t>((block[1] & 0xE3) | ((FUndrawMethod & 7) << 2));
    }
    for (std::size_t i = FExtensionList.size(); i-- > 0;) {
        const TExtension& extension = *FExtensionList[i];
        if (extension.FCategory == ekComment && (!extension.FSubBlocks || extension.FSubBlocks->Count() == 0))
            FExtensionList.erase(FExtensionList.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!FExtensionList.empty() && FParentImage) FParentImage->FStandard = gs89a;
}

void TGIFImage::EncodeFrames(bool refresh) {
    for (const auto& frame : FFrames) {
        if (!frame->FItemData->IsEncoded()) {
            frame->FItemData->FEncoded.reset();
            frame->EncodeFromBitmap();
            if (refresh && frame->FDecoded && !frame->FDecoded->Palette()) {
                // Show the colours the frame will be saved with.
                frame->FDecoded.reset();
                try {
                    frame->DecodedBitmap();
                } catch (const EAbort&) {}
            }
        }
        frame->SyncExtensions();
    }
}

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
    TMemoryStream out;
    const bool writesLoop = FLooping && FFrames.size() >= 2;
    if (FGlobalData->FTrailingLines.Count() > 0 || writesLoop) FStandard = gs89a;
    if (FStandard == gsUnknown) FStandard = gs87a;

    out.WriteBuffer("GIF", 3);
    out.WriteBuffer(GIFVersionText(FStandard), 3);

    UpdateScreenSize();
    if (FGlobalData->FGlobalColors.Count >= 1) AddBackgroundEntry();
    const TGIFColorMap& global = FGlobalData->FGlobalColors;
    Put16(out, FScreenWidth);
    Put16(out, FScreenHeight);
    std::uint8_t packed = 0, backgroundIndex = 0;
    int globalBits = 0;
    if (global.Count >= 1) {
        globalBits = ColorCountToBits(global.Count);
        packed = static_cast<std::uint8_t>(0x80 | ((globalBits - 1) << 4) | (globalBits - 1));
        backgroundIndex = WrittenBackgroundIndex(global, FBackgroundColor, BackgroundIndex());
    }
    const std::uint8_t screenTail[] = {packed, backgroundIndex, FGlobalData->FAspect};
    out.WriteBuffer(screenTail, sizeof screenTail);
    if (global.Count > 0) PutColorTable(out, global, globalBits);

    if (FLooping && FFrames.size() >= 2) PutLoopExtension(out, FRepeatCount);

    for (const auto& frame : FFrames) {
        for (const auto& extension : frame->FExtensionList) PutExtension(out, *extension);
        TGIFItem& item = *frame->FItemData;
        std::uint8_t descriptorFlags = 0;
        if (frame->FUsesLocalTable) {
            item.FColorBits = static_cast<std::uint8_t>(SmallestBitsFor(item.FColors.Count));
            descriptorFlags = static_cast<std::uint8_t>(0x80 | (item.FColorBits - 1));
        }
        if (frame->FRowsInterlaced) descriptorFlags |= 0x40;
        out.WriteByte(ImageSeparator);
        Put16(out, static_cast<std::uint32_t>(frame->FOrigin.X));
        Put16(out, static_cast<std::uint32_t>(frame->FOrigin.Y));
        Put16(out, static_cast<std::uint32_t>(item.FDimensions.X));
        Put16(out, static_cast<std::uint32_t>(item.FDimensions.Y));
        out.WriteByte(descriptorFlags);
        if (frame->FUsesLocalTable) PutColorTable(out, item.FColors, item.FColorBits);
        out.WriteBuffer(item.FEncoded->Memory(), item.FEncoded->DataSize());
        if (!EndsWithTerminator(*item.FEncoded)) out.WriteByte(0);
    }

    if (FGlobalData->FTrailingLines.Count() > 0) {
        out.WriteByte(ExtensionIntroducer);
        out.WriteByte(ExtensionLabel(ekComment));
        PutSubBlocks(out, &FGlobalData->FTrailingLines);
    }
    out.WriteByte(Trailer);

    if (withSize) {
        const std::uint32_t size = static_cast<std::uint32_t>(out.DataSize());
        const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                        static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
        dest.WriteBuffer(prefix, 4);
    }
    dest.WriteBuffer(out.Memory(), out.DataSize());
}

} // namespace vv
