// Reading a GIF87a/GIF89a stream into the model. Pixels stay compressed: each
// frame's table-based image data is copied verbatim into its item, straight
// from the source's memory when the stream lies in memory.
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace vv {

namespace {

// Reaching or passing the end counts as the end, so loops that test it stop even when a short read
// has left the position at the size.
bool AtEnd(TReadOnlyMemoryStream& data) { return data.DataPosition() >= data.DataSize(); }

// A read that may deliver fewer bytes than asked; the missing ones stay zero.
void ReadSome(TReadOnlyMemoryStream& data, void* buffer, std::size_t count) {
    // The buffer is zeroed first, so bytes a short read never delivers read as zero rather than as
    // whatever the buffer held.
    std::memset(buffer, 0, count);
    data.Read(buffer, count);
}

// At the end of the data the result is 0, which sub-block loops take as a terminator and
// ReadBlocks takes as the end of the blocks.
std::uint8_t ReadSomeByte(TReadOnlyMemoryStream& data) {
    std::uint8_t value = 0;
    data.Read(&value, 1);
    return value;
}

// A colour table of 2^bits entries; false when the data end inside it (the
// missing entries stay zero).
bool ReadColorTable(TReadOnlyMemoryStream& data, int bits, TGIFColorMap& map) {
    // The callers pass (packed & 7) + 1, so bits is 1 to 8 and the table holds 2 to 256 entries;
    // low bits 3 give 4 bits, 16 entries and 48 bytes.
    map.Count = 1 << bits;
    // Only the declared entries are cleared, and this happens before the read so that a table cut
    // short keeps zeros past the bytes delivered.
    std::fill_n(map.Entries.begin(), map.Count, TGIFTriple{});
    const std::size_t size = static_cast<std::size_t>(map.Count) * 3;
    // Read reports the bytes it delivered, so anything less than count * 3 means the data ended
    // inside the table.
    return data.Read(map.Entries.data(), size) == size;
}

// After an image: the introducer of the next block, past any zero bytes; the
// end of the data reads as the trailer, anything unknown as 0.
std::uint8_t NextBlockIntroducer(TReadOnlyMemoryStream& data) {
    // An image that ends the data is treated as followed by the trailer, so ReadBlocks stops
    // without error.
    if (AtEnd(data)) return ';';
    std::uint8_t c = ReadSomeByte(data);
    while (c == 0 && !AtEnd(data)) c = ReadSomeByte(data);
    // Any other byte becomes 0, which ReadBlocks' loop condition treats as the end of the blocks.
    return c == '!' || c == ',' || c == ';' ? c : 0;
}

// Only ASCII A to Z fold to lower case, so "gif89A" matches "GIF" and "89a".
bool EqualsIgnoringCase(const std::uint8_t* bytes, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(bytes[i]) != lower(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// Data sub-blocks up to the terminator (or the end of the data), one string each.
std::unique_ptr<TStrings> ReadSubBlocks(TReadOnlyMemoryStream& data) {
    // Each sub-block is a length byte n followed by n bytes; a sub-block cut short by the end of
    // the data shrinks to the bytes actually delivered.
    auto lines = std::make_unique<TStrings>();
    for (;;) {
        const std::uint8_t n = ReadSomeByte(data);
        if (n > 0) {
            std::string line(n, '\0');
            line.resize(data.Read(line.data(), n));
            lines->Add(std::move(line));
        }
        // The loop stops on a zero length (the terminator) or when the data run out, so a
        // truncated extension keeps the sub-blocks read so far.
        if (n == 0 || AtEnd(data)) break;
    }
    return lines;
}

// An application extension carrying the animation's loop count.
bool IsLoopExtension(const TExtension& ext) {
    // The identifier check below and the sub-block test that follows both need an application
    // extension with at least one sub-block.
    if (ext.FCategory != ekApplication || !ext.FSubBlocks || ext.FSubBlocks->Count() == 0) return false;
    // FBlockBytes[0] is the block size byte, so only as many identifier bytes as it declares are
    // compared, at most 11; a size of 11 compares the whole of "NETSCAPE2.0".
    const std::size_t compared = std::min<std::size_t>(ext.FBlockBytes[0], 11);
    const std::uint8_t* id = ext.FBlockBytes.data() + 1;
    if (std::memcmp(id, "NETSCAPE2.0", compared) != 0 && std::memcmp(id, "ANIMEXTS1.0", compared) != 0) return false;
    const std::string& first = (*ext.FSubBlocks)[0];
    // The first sub-block must start with 1 and hold at least 3 bytes, because TakeLoopSettings
    // reads the count from its bytes 1 and 2.
    return first.size() >= 3 && first[0] == 1;
}

// The 64-bit product cannot overflow: 65535 * 65535 is about 4.3e9, which would not fit in 32
// bits.
void CheckPictureSize(const char* message, std::int64_t width, std::int64_t height) {
    if (width * height > MaxBitmapPixels)
        throw EInvalidGraphicOperation(Format(message, static_cast<int>(width), static_cast<int>(height)));
}

// The next size bytes of stream, which it moves past: read in place from a
// stream in memory, else read once into copy.
TReadOnlyMemoryStream BytesOf(TStream& stream, std::size_t size, TMemoryStream& copy) {
    const std::uint8_t* bytes = nullptr;
    // A memory-backed source is viewed in place and not copied; the returned view points into its
    // buffer, so that buffer must outlive the view.
    if (const auto* memory = dynamic_cast<const TMemoryStream*>(&stream))
        bytes = memory->Memory() + memory->DataPosition();
    else if (const auto* readOnly = dynamic_cast<const TReadOnlyMemoryStream*>(&stream))
        bytes = readOnly->Memory() + readOnly->DataPosition();
    if (bytes) {
        stream.Seek(static_cast<std::int64_t>(size), TSeekOrigin::soCurrent);
        return TReadOnlyMemoryStream(bytes, size);
    }
    // For other streams the bytes land in copy, which the caller must keep alive while the view is
    // in use; LoadGIF checks size against Remaining before this point.
    copy.SetSizeForOverwrite(size);
    stream.ReadBuffer(copy.Memory(), size);
    return TReadOnlyMemoryStream(copy.Memory(), size);
}

} // namespace

// These are the screen fields LoadGIF still needs after ReadScreenDescriptor returns; the width,
// height, aspect and bit counts go straight into members.
struct TGIFImage::TScreenDescriptor {
    bool HasGlobalTable = false;
    std::uint8_t BackgroundIndex = 0;
    // A screen declared past the pixel limit is taken from the frames instead.
    bool SizeFromFrames = false;
};

// The order is header, screen descriptor, optional global table, then the blocks; each step
// depends on the stream position the previous step left.
void TGIFImage::LoadGIF(std::int64_t size, TStream& stream) {
    // Starting from the empty state means nothing from an earlier load survives into this one.
    InitEmpty();
    // A size beyond what the source holds fails before anything is allocated.
    if (size < 0 || size > stream.Remaining()) throw EReadError(SReadError);
    // copy is declared here so it outlives data, which points into it when the source is not in
    // memory.
    TMemoryStream copy;
    TReadOnlyMemoryStream data = BytesOf(stream, static_cast<std::size_t>(size), copy);
    // A size of 0 leaves the image empty: no header is read and nothing is thrown.
    if (size > 0) {
        ReadHeader(data);
        const TScreenDescriptor screen = ReadScreenDescriptor(data);
        if (screen.HasGlobalTable) ReadGlobalColorTable(data, screen.BackgroundIndex);
        const TPoint extent = ReadBlocks(data);
        // Only a screen rejected as too large is replaced; it is replaced by the extent that the
        // frames grew from 0 x 0.
        if (screen.SizeFromFrames) {
            FScreenWidth = static_cast<std::uint16_t>(extent.X);
            FScreenHeight = static_cast<std::uint16_t>(extent.Y);
        }
    }
    // FCurrent is set only when a frame was read; otherwise it keeps the value InitEmpty gave it.
    if (!FFrames.empty()) FCurrent = 0;
}

// The signature and the version are checked separately, so data that are not a GIF fail after
// reading only three bytes.
void TGIFImage::ReadHeader(TReadOnlyMemoryStream& data) {
    std::uint8_t header[6];
    // A header cut short reads as zeros and fails the comparison instead of matching stale bytes.
    ReadSome(data, header, 3);
    if (!EqualsIgnoringCase(header, "GIF", 3)) throw EInvalidGraphicOperation(SGIFUnknownVersion);
    ReadSome(data, header + 3, 3);
    if (EqualsIgnoringCase(header + 3, "87a", 3))
        FStandard = gs87a;
    else if (EqualsIgnoringCase(header + 3, "89a", 3))
        FStandard = gs89a;
    else
        throw EInvalidGraphicOperation(SGIFUnknownVersion);
}

// The seven bytes are width and height (little-endian, 16 bits each), then the packed flags, the
// background index and the aspect byte.
TGIFImage::TScreenDescriptor TGIFImage::ReadScreenDescriptor(TReadOnlyMemoryStream& data) {
    std::uint8_t screen[7];
    ReadSome(data, screen, sizeof screen);
    FScreenWidth = ReadLE16(screen);
    FScreenHeight = ReadLE16(screen + 2);
    TScreenDescriptor descriptor;
    // When the declared size is over the limit, it is zeroed here and rebuilt later from the frame
    // extents in LoadGIF.
    descriptor.SizeFromFrames = std::int64_t(FScreenWidth) * FScreenHeight > MaxBitmapPixels;
    if (descriptor.SizeFromFrames) FScreenWidth = FScreenHeight = 0;
    const std::uint8_t packed = screen[4];
    // Bit 7 flags the global table, bits 4 to 6 hold the colour resolution minus one, and bits 0
    // to 2 hold the table bits minus one; packed 0xF7 gives a table with a resolution of 8 and 256
    // entries.
    descriptor.HasGlobalTable = (packed & 0x80) != 0;
    descriptor.BackgroundIndex = screen[5];
    FGlobalData->FAspect = screen[6];
    FGlobalData->FGlobalBits = static_cast<std::uint8_t>((packed & 7) + 1);
    FGlobalData->FColorResolution = static_cast<std::uint8_t>(((packed >> 4) & 7) + 1);
    return descriptor;
}

// The result of ReadColorTable is not checked here, so a truncated global table is kept with its
// missing entries zero.
void TGIFImage::ReadGlobalColorTable(TReadOnlyMemoryStream& data, std::uint8_t backgroundIndex) {
    TGIFColorMap& global = FGlobalData->FGlobalColors;
    ReadColorTable(data, FGlobalData->FGlobalBits, global);
    // An index outside the table leaves the background as InitEmpty set it; for example, index 20
    // with a 16-entry table changes nothing.
    if (backgroundIndex < global.Count) {
        FBackgroundColor = TripleToColor(global.Entries[backgroundIndex]);
        FBackgroundIndex = backgroundIndex;
    }
}

// Each pass gathers the extensions that precede a block, so those extensions belong to the image
// that follows them.
TPoint TGIFImage::ReadBlocks(TReadOnlyMemoryStream& data) {
    // The extent starts at the declared screen size, which is 0 x 0 when the screen was rejected
    // as too large, and grows with each frame.
    TPoint extent{FScreenWidth, FScreenHeight};
    // The decoded size of every frame read so far accumulates here, so ReadImage's limit applies
    // to the whole image and not to each frame.
    std::int64_t decodedBytes = 0;
    std::uint8_t c = ReadSomeByte(data);
    // The loop ends on 0 (an unknown byte or a read past the end), on the trailer, or at the end
    // of the data.
    while (c != 0 && c != ';' && !AtEnd(data)) {
        // GatherExtensions consumes every '!' block in a row and leaves c on the first byte that
        // does not introduce an extension.
        TExtensionList extensions = GatherExtensions(data, c);
        if (c == ',') {
            const TGIFFrame& frame = ReadImage(data, std::move(extensions), decodedBytes);
            extent = GrownScreen(extent, frame.FOrigin, frame.FItemData->FDimensions);
            c = NextBlockIntroducer(data);
        } else if (FGlobalData->FTrailingLines.Count() == 0 && !extensions.empty()) {
            AddTrailingComments(extensions);
        } else if (c != 0 && c != ';') {
            // A byte other than an introducer where a block should begin.
            throw EReadError(SReadError);
        }
    }
    return extent;
}

// The frame is pushed only after the image block loads and the pixel budget check passes; if
// either step throws, the unique_ptr frees the frame.
TGIFFrame& TGIFImage::ReadImage(TReadOnlyMemoryStream& data, TExtensionList extensions, std::int64_t& decodedBytes) {
    auto frame = std::make_unique<TGIFFrame>(this);
    const TGIFColorMap& global = FGlobalData->FGlobalColors;
    // The bit depth taken from the global table is only a default; ReadLocalColorTable overrides
    // it when the frame has its own table.
    if (global.Count > 0) frame->FItemData->FColorBits = static_cast<std::uint8_t>(ColorCountToBits(global.Count));
    frame->FExtensionList = std::move(extensions);
    frame->LoadImageBlock(data);
    // Frames that together need more pixel memory than allowed are refused
    // before any of it is taken; a decoded budget bounds it instead.
    const TPoint size = frame->FItemData->FDimensions;
    decodedBytes += DecodedFrameBytes(size.X, size.Y, frame->FItemData->FColorBits);
    // A nonzero decoded budget skips this check altogether; the limit applies only to images
    // without one.
    if (DecodedBudget() == 0 && decodedBytes > MaxDecodedBytes)
        throw EInvalidGraphicOperation(Format(SGIFPixelBudget, int(MaxDecodedBytes >> 20)));
    FFrames.push_back(std::move(frame));
    // The reference stays valid after the push, because the vector holds a unique_ptr and the
    // frame itself never moves.
    return *FFrames.back();
}

// c is both input and output: on entry it holds the introducer just read, and on return it holds
// the first byte that is not '!'.
TExtensionList TGIFImage::GatherExtensions(TReadOnlyMemoryStream& data, std::uint8_t& c) {
    TExtensionList list;
    while (c == '!') {
        std::unique_ptr<TExtension> ext = ReadExtension(data);
        // Controls and comments before a plain text block do not reach the next image.
        if (ext->FCategory == ekPlainText) list.clear();
        // Plain text and application extensions never enter the list; only a loop extension
        // affects the image, so the list keeps graphic controls and comments.
        if (ext->FCategory == ekPlainText || ext->FCategory == ekApplication) {
            if (IsLoopExtension(*ext)) TakeLoopSettings(*ext);
        } else {
            list.push_back(std::move(ext));
        }
        // The end of the data reads as the trailer, so ReadBlocks stops.
        c = AtEnd(data) ? ';' : ReadSomeByte(data);
    }
    return list;
}

// The label byte picks the layout; each fixed part read into FBlockBytes includes the block's own
// size byte.
std::unique_ptr<TExtension> TGIFImage::ReadExtension(TReadOnlyMemoryStream& data) {
    auto ext = std::make_unique<TExtension>();
    const std::uint8_t label = ReadSomeByte(data);
    switch (label) {
    case 0xF9:
        ext->FCategory = ekGraphicControl;
        // Six bytes hold the size byte, the packed byte, the two-byte delay, the transparent index
        // and the terminator, so no sub-blocks follow.
        ReadSome(data, ext->FBlockBytes.data(), 6);
        break;
    case 0xFE:
        ext->FCategory = ekComment;
        ext->FSubBlocks = ReadSubBlocks(data);
        break;
    case 0x01:
        ext->FCategory = ekPlainText;
        // Thirteen bytes hold the size byte and 12 bytes of text-grid fields; the text follows in
        // sub-blocks.
        ReadSome(data, ext->FBlockBytes.data(), 13);
        ext->FSubBlocks = ReadSubBlocks(data);
        break;
    case 0xFF:
        ext->FCategory = ekApplication;
        // Twelve bytes hold the size byte and the 11 identifier bytes that IsLoopExtension
        // compares from offset 1.
        ReadSome(data, ext->FBlockBytes.data(), 12);
        ext->FSubBlocks = ReadSubBlocks(data);
        break;
    // An unknown label ends the whole load, because the exception propagates out of LoadGIF.
    default: throw EInvalidGraphicOperation(Format(SGIFUnknownExtension, label));
    }
    return ext;
}

void TGIFImage::TakeLoopSettings(const TExtension& extension) {
    const std::string& block = (*extension.FSubBlocks)[0];
    // The count is the little-endian 16-bit value at bytes 1 and 2 of the first sub-block, whose
    // size IsLoopExtension has already checked.
    const int count = ReadLE16(reinterpret_cast<const std::uint8_t*>(block.data()) + 1);
    FLooping = true;
    // Counts above 30000 are capped, so 65535 becomes 30000; 0 stays 0.
    FRepeatCount = static_cast<std::uint16_t>(std::min(count, 30000));
}

// Only comments count. A separator goes in before each comment once lines exist, so comments
// "a","b" and "c" give "a", "b", "\r\n\r\n", "c".
void TGIFImage::AddTrailingComments(const TExtensionList& list) {
    TStrings& lines = FGlobalData->FTrailingLines;
    for (const auto& ext : list) {
        if (ext->FCategory != ekComment) continue;
        if (lines.Count() > 0) lines.Add("\r\n\r\n");
        if (ext->FSubBlocks)
            for (const std::string& line : *ext->FSubBlocks) lines.Add(line);
    }
}

// The order matters: the descriptor's byte 8 feeds the local table; TakeImageDescriptor needs
// FUsesLocalTable; TakeGraphicControls needs the colours it installs.
void TGIFFrame::LoadImageBlock(TReadOnlyMemoryStream& data) {
    TGIFItem& item = *FItemData;
    item.FEncoded = std::make_unique<TMemoryStream>();
    try {
        FDamaged = false;
        std::uint8_t descriptor[9];
        // The nine bytes follow the ',' separator, which ReadBlocks has already consumed.
        data.ReadBuffer(descriptor, sizeof descriptor);
        ReadLocalColorTable(data, descriptor[8]);
        ReadImageData(data);
        TakeImageDescriptor(descriptor);
        TakeGraphicControls();
    } catch (...) {
        // The frame keeps no partial encoded data; ReadImage then drops the frame as the exception
        // passes through.
        item.FEncoded.reset();
        throw;
    }
}

void TGIFFrame::ReadLocalColorTable(TReadOnlyMemoryStream& data, std::uint8_t flags) {
    TGIFItem& item = *FItemData;
    // Bit 7 flags a local table and bits 0 to 2 hold its bits minus one.
    FUsesLocalTable = (flags & 0x80) != 0;
    if (!FUsesLocalTable) {
        // The colours are cleared here; TakeImageDescriptor later copies the global table in.
        item.FColors = TGIFColorMap{};
        return;
    }
    item.FColorBits = static_cast<std::uint8_t>((flags & 7) + 1);
    // Unlike the global table, a truncated local table fails the frame.
    if (!ReadColorTable(data, item.FColorBits, item.FColors)) throw EReadError(SReadError);
}

void TGIFFrame::ReadImageData(TReadOnlyMemoryStream& data) {
    // Code size byte, then every complete sub-block; a sub-block that reaches
    // past the end of the data is left out and marks the frame. The chain is
    // measured first and copied at once.
    const std::size_t first = data.DataPosition();
    // The LZW code size byte is skipped but still copied, because first points at it.
    data.ReadByte();
    // The chain is scanned directly in memory, which works only because data is a memory view.
    const std::uint8_t* bytes = data.Memory();
    const std::size_t end = data.DataSize();
    std::size_t pos = first + 1;
    for (;;) {
        // The data ran out before a terminator.
        if (pos >= end) {
            FDamaged = true;
            break;
        }
        const std::size_t n = bytes[pos];
        // A length that reaches past the end is left out; with pos 100, n 50 and end 120, 151 >
        // 120, so the scan stops before that sub-block.
        if (pos + 1 + n > end) {
            FDamaged = true;
            break;
        }
        pos += 1 + n;
        // A terminator is included, since pos has moved past it. Data that end right after a
        // complete sub-block stop here unmarked; PutImage in the writer appends the missing
        // terminator.
        if (n == 0 || pos >= end) break;
    }
    TMemoryStream& encoded = *FItemData->FEncoded;
    // One copy moves the code size byte and every complete sub-block: pos - first bytes.
    encoded.Reserve(pos - first);
    encoded.WriteBuffer(bytes + first, pos - first);
    data.SetPosition(static_cast<std::int64_t>(pos));
    // The bytes are already stored, so when AcceptDamagedData is set the frame is kept with
    // FDamaged set instead of failing.
    if (FDamaged && !AcceptDamagedData) throw EReadError(SReadError);
    // The encoded data are rewound so that decoding can later read them from the start.
    encoded.SetPosition(0);
}

void TGIFFrame::TakeImageDescriptor(const std::uint8_t* descriptor) {
    TGIFItem& item = *FItemData;
    const TGIFImage& image = *FParentImage;
    // The descriptor holds left, top, width and height as little-endian 16-bit values at 0, 2, 4
    // and 6, with the flags at 8.
    std::int32_t width = ReadLE16(descriptor + 4);
    std::int32_t height = ReadLE16(descriptor + 6);
    // A zero side takes the screen's size: a 0 x 0 frame on a 320 x 200 screen becomes 320 x 200,
    // and stays 0 when the screen was rejected as too large.
    if (height == 0) height = image.FScreenHeight;
    if (width == 0) width = image.FScreenWidth;
    // The check runs after that substitution, so a screen-sized frame is checked as well.
    CheckPictureSize(SGIFFrameTooLarge, width, height);
    FOrigin = TPoint{ReadLE16(descriptor), ReadLE16(descriptor + 2)};
    item.FDimensions = TPoint{width, height};
    item.FDescriptorFlags = descriptor[8];
    // Bit 6 of the flags marks interlaced rows.
    FRowsInterlaced = (descriptor[8] & 0x40) != 0;
    // A frame without its own table gets a copy of the global table, so its item decodes from its
    // own colours.
    if (!FUsesLocalTable) item.FColors = image.FGlobalData->FGlobalColors;
}

// Controls apply in list order: the last one sets the key and the disposal, while the delay keeps
// the largest seen.
void TGIFFrame::TakeGraphicControls() {
    const TGIFColorMap& colors = FItemData->FColors;
    FDelay = 0;
    for (const auto& ext : FExtensionList) {
        if (ext->FCategory != ekGraphicControl) continue;
        // Bit 0 flags transparency; an index outside the table leaves the key as it was.
        if (ext->Packed() & 1) {
            if (ext->TransparentIndex() < colors.Count) {
                FKeyColor = TripleToColor(colors.Entries[ext->TransparentIndex()]);
                FKeyIndex = ext->TransparentIndex();
            }
        } else {
            FKeyColor = clNone;
            FKeyIndex = -1;
        }
        // Delays beyond 655.35 s are held at the longest the field can keep.
        FDelay = static_cast<std::uint16_t>(std::min<int>(std::max<int>(FDelay, 10 * ext->DelayTime()), 65535));
        // Bits 2 to 4 of the packed byte hold the disposal method.
        FUndrawMethod = static_cast<std::uint8_t>((ext->Packed() & 0x1C) >> 2);
    }
}

} // namespace vv
