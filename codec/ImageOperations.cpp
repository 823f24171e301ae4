// The image as a picture the editor works with: assignment to and from other
// pictures, drawing, the frame list operations, the gray conversion, saving,
// the clipboard block and the registration of the "gif" picture format.
#include "codec/GifFormat.h"
#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"

#include <algorithm>

namespace vv {

namespace {

void CheckFrameIndex(int index, int count) {
    // Valid indices run from 0 to count - 1; InsertFrame passes Count() + 1 so that appending is
    // allowed.
    if (index < 0 || index >= count) throw EListError(Format("List index out of bounds (%d)", index));
}

} // namespace

void TGIFImage::Assign(const TPersistent* source) {
    if (!source) {
        InitEmpty();
        Changed();
    } else if (auto* image = dynamic_cast<const TGIFImage*>(source)) {
        // Returning on self-assignment keeps FFrames.clear() from destroying the very frames that
        // are about to be copied.
        if (image == this) return;
        ReplaceShared(FGlobalData, image->FGlobalData);
        FStandard = image->FStandard;
        FBackgroundColor = image->FBackgroundColor;
        FBackgroundIndex = image->FBackgroundIndex;
        FRepeatCount = image->FRepeatCount;
        FLooping = image->FLooping;
        FDamaged = image->FDamaged;
        FFrames.clear();
        // A copy of a budgeted image (the preview's) shares what is left of
        // the budget and decodes its frames when it shows them.
        const bool budgeted = image->DecodedBudget() > 0;
        // The copy's budget is the source's budget minus what it has decoded, kept at least 1
        // because 0 means no budget; a budget of 100 with 40 decoded gives 60.
        if (budgeted) SetDecodedBudget(std::max<std::int64_t>(image->DecodedBudget() - image->DecodedBytes(), 1));
        for (const auto& sourceFrame : image->FFrames) {
            auto frame = std::make_unique<TGIFFrame>(this);
            // The second argument is false only for a budgeted source whose decoded bitmap reports
            // FromData.
            frame->AssignFrame(*sourceFrame, !(budgeted && sourceFrame->FDecoded.FromData()));
            frame->FUsesLocalTable = sourceFrame->FUsesLocalTable;
            FFrames.push_back(std::move(frame));
        }
        FScreenWidth = image->FScreenWidth;
        FScreenHeight = image->FScreenHeight;
        FCurrent = image->FCurrent;
        Changed();
    } else if (auto* frame = dynamic_cast<const TGIFFrame*>(source)) {
        // The frame may belong to this very image, which is about to be emptied.
        const TGIFData* sourceGlobal = frame->ParentImage() ? frame->ParentImage()->FGlobalData : nullptr;
        TGIFData copy;
        if (sourceGlobal) {
            copy.FAspect = sourceGlobal->FAspect;
            copy.FGlobalBits = sourceGlobal->FGlobalBits;
            copy.FColorResolution = sourceGlobal->FColorResolution;
            copy.FGlobalColors = sourceGlobal->FGlobalColors;
        }
        std::unique_ptr<TGIFFrame> keepAlive;
        if (frame->ParentImage() == this) {
            // Hold on to the source while the list is emptied.
            for (auto& own : FFrames)
                if (own.get() == frame) keepAlive = std::move(own);
        }
        // InitEmpty frees the frame list; keepAlive has already taken the source out of it, so the
        // source survives.
        InitEmpty();
        FGlobalData->FAspect = copy.FAspect;
        FGlobalData->FGlobalBits = copy.FGlobalBits;
        FGlobalData->FColorResolution = copy.FColorResolution;
        FGlobalData->FGlobalColors = copy.FGlobalColors;
        FFrames.push_back(std::make_unique<TGIFFrame>(this));
        FCurrent = 0;
        // The source frame is still valid here, even when it came from this image, because
        // keepAlive holds it until the function returns.
        FFrames.back()->Assign(frame);
        RequireStandard(gs87a);
        Changed();
    } else if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        InitEmpty();
        AddFrame(bitmap);
        Changed();
    } else {
        TGraphic::Assign(source);
    }
}

void TGIFImage::AssignTo(TPersistent* dest) const {
    if (auto* image = dynamic_cast<TGIFImage*>(dest)) {
        image->Assign(this);
        return;
    }
    if (!dynamic_cast<TGraphic*>(dest)) {
        TGraphic::AssignTo(dest);
        return;
    }
    auto* self = const_cast<TGIFImage*>(this);
    // An empty image empties dest: a bitmap gets an empty bitmap copied into it, and any other
    // graphic gets Assign(nullptr).
    if (Empty()) {
        // A bitmap is emptied by copying an empty one.
        if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
            TBitmap empty;
            bitmap->Assign(&empty);
        } else {
            dest->Assign(nullptr);
        }
    } else if (FCurrent < 0 || FCurrent >= Count()) {
        // An out-of-range FCurrent hands over CurrentBitmap, which falls back to frame 0.
        dest->Assign(&self->CurrentBitmap());
    } else {
        Frames(FCurrent)->AssignTo(dest);
    }
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (FCurrent < 0 || FCurrent >= Count()) return;
    Frames(FCurrent)->Draw(canvas, rect, Transparent());
}

int TGIFImage::AddFrame(const TPersistent* picture) {
    // A picture that cannot be taken (a GIF frame whose data do not decode,
    // say) leaves the image as it was: no frame of it stays behind.
    const int current = FCurrent;
    const std::uint16_t screenWidth = FScreenWidth;
    const std::uint16_t screenHeight = FScreenHeight;
    FFrames.push_back(std::make_unique<TGIFFrame>(this));
    FCurrent = Count() - 1;
    try {
        FFrames.back()->Assign(picture);
    } catch (...) {
        FFrames.pop_back();
        FCurrent = current;
        FScreenWidth = screenWidth;
        FScreenHeight = screenHeight;
        throw;
    }
    // More than one frame requires 89a, and a single frame needs only 87a.
    RequireStandard(Count() > 1 ? gs89a : gs87a);
    return FCurrent;
}

void TGIFImage::DeleteFrame(int index) { ExtractFrame(index); }

std::unique_ptr<TGIFFrame> TGIFImage::ExtractFrame(int index) {
    CheckFrameIndex(index, Count());
    std::unique_ptr<TGIFFrame> frame = std::move(FFrames[static_cast<std::size_t>(index)]);
    FFrames.erase(FFrames.begin() + index);
    // The screen size is recomputed from the remaining frames.
    UpdateScreenSize();
    // Removing the last frame while it was current moves the index back, and down to -1 once the
    // list is empty.
    if (FCurrent >= Count()) --FCurrent;
    Changed();
    return frame;
}

void TGIFImage::InsertFrame(int index, std::unique_ptr<TGIFFrame> frame) {
    CheckFrameIndex(index, Count() + 1);
    frame->FParentImage = this;
    // The reference is taken before the move, because frame is null afterwards.
    TGIFFrame& inserted = *frame;
    FFrames.insert(FFrames.begin() + index, std::move(frame));
    GrowScreen(inserted.FOrigin, TPoint{inserted.Width(), inserted.Height()});
    FCurrent = index;
    Changed();
}

void TGIFImage::MoveFrame(int from, int to) {
    CheckFrameIndex(from, Count());
    // to is checked against the current count, since the erase leaves Count() - 1 frames and
    // inserting at that index appends. Moving frame 0 of 3 to 2 turns [0,1,2] into [1,2,0].
    CheckFrameIndex(to, Count());
    std::unique_ptr<TGIFFrame> frame = std::move(FFrames[static_cast<std::size_t>(from)]);
    FFrames.erase(FFrames.begin() + from);
    FFrames.insert(FFrames.begin() + to, std::move(frame));
    FCurrent = to;
    Changed();
}

void TGIFImage::ConvertToGray(bool encode) {
    if (FFrames.empty()) throw EInvalidGraphicOperation(SGIFNoDataToWrite);
    for (const auto& frame : FFrames) frame->ConvertToGray(encode);
    // A copy kept for undo shares the table, which must stay as it was.
    UniqueGlobalData();
    // Frames that use the global table are written with it, so it turns gray
    // too, background colour or not.
    TGIFColorMap& global = FGlobalData->FGlobalColors;
    // The index is read before GrayColorMap, so the background can then be read back from the
    // grayed entry.
    const int backgroundIndex = BackgroundIndex();
    GrayColorMap(global);
    if (FBackgroundColor != clNone)
        FBackgroundColor = backgroundIndex < 0
                               ? LumaGray(FBackgroundColor)
                               : TripleToColor(global.Entries[static_cast<std::size_t>(backgroundIndex)]);
    FBackgroundIndex = backgroundIndex;
    FPaletteModified = true;
    Changed();
}

std::uint32_t ReadGIFBlockSize(TStream& block) {
    std::uint8_t prefix[GIFBlockPrefixSize];
    block.ReadBuffer(prefix, sizeof prefix);
    // The block size is a little-endian 32-bit value, which WriteGIFBlockSize writes in the same
    // layout.
    return ReadLE32(prefix);
}

void WriteGIFBlockSize(TStream& block, std::uint32_t size) {
    std::uint8_t prefix[GIFBlockPrefixSize];
    WriteLE32(prefix, size);
    block.WriteBuffer(prefix, sizeof prefix);
}

void TGIFImage::AssignProperties(const TGIFImage& source) {
    if (&source == this) return;
    ReplaceShared(FGlobalData, source.FGlobalData);
    FStandard = source.FStandard;
    FScreenWidth = source.FScreenWidth;
    FScreenHeight = source.FScreenHeight;
    FBackgroundColor = source.FBackgroundColor;
    FBackgroundIndex = source.FBackgroundIndex;
    FLooping = source.FLooping;
    FRepeatCount = source.FRepeatCount;
    FDamaged = source.FDamaged;
    // The index is clamped to this image's own frames, giving -1 when it has none.
    FCurrent = std::clamp(source.FCurrent, -1, Count() - 1);
    FPaletteModified = true;
    Changed();
}

void TGIFImage::SaveToStream(TStream& stream) { WriteGIF(stream, false); }

void TGIFImage::WriteData(TStream& stream) { WriteGIF(stream, true); }

void TGIFImage::SaveToClipboardFormat(TGIFClipboardData& data) {
    if (FFrames.empty()) return;
    data.Bitmap = std::make_unique<TBitmap>();
    // The first frame's bitmap always goes to the clipboard; the GIF block goes too only if every
    // frame is still encoded.
    data.Bitmap->Assign(&FFrames.front()->DecodedBitmap());
    for (const auto& frame : FFrames)
        if (!frame->FItemData->IsEncoded()) return;
    TMemoryStream block;
    // Writing with the size prefix lets LoadFromClipboardFormat read the block back through
    // ReadGIFBlockSize.
    WriteGIF(block, true);
    data.GifBlock.assign(block.Memory(), block.Memory() + block.DataSize());
}

void TGIFImage::LoadFromClipboardFormat(const TGIFClipboardData& data) {
    if (!data.GifBlock.empty()) {
        TReadOnlyMemoryStream block(data.GifBlock.data(), data.GifBlock.size());
        LoadGIF(ReadGIFBlockSize(block), block);
        // false skips decoding the first frame, because the clipboard bitmap is installed as its
        // decoded bitmap instead.
        FinishLoad(false);
        if (!FFrames.empty()) {
            FCurrent = 0;
            if (data.Bitmap) {
                auto bitmap = std::make_unique<TBitmap>();
                bitmap->Assign(data.Bitmap.get());
                FFrames.front()->FDecoded = std::move(bitmap);
            }
        }
    } else if (data.Bitmap) {
        // With no GIF block, only the bitmap is taken, as a single frame.
        Assign(data.Bitmap.get());
    }
}

void TGIFImage::LoadFromClipboardFormat(const std::string& format, const TClipboardContents& clipboard) {
    if (format != GIFClipboardFormatName) {
        TGraphic::LoadFromClipboardFormat(format, clipboard);
        return;
    }
    TGIFClipboardData data;
    if (const std::vector<std::uint8_t>* block = clipboard.Find(format)) data.GifBlock = *block;
    if (const std::vector<std::uint8_t>* bmp = clipboard.Find(ClipboardBitmapFormat)) {
        data.Bitmap = std::make_unique<TBitmap>();
        TReadOnlyMemoryStream stream(bmp->data(), bmp->size());
        data.Bitmap->LoadFromStream(stream);
    }
    LoadFromClipboardFormat(data);
}

void RegisterGIFPicture() {
    // One factory serves both the file format and the clipboard formats.
    const TGraphicFactory create = [] { return std::make_unique<TGIFImage>(); };
    TPicture::RegisterFileFormat(GIFFileExtension, GIFFileDescription, create);
    TPicture::RegisterClipboardFormat(GIFClipboardFormatName, create);
    // Other programs put GIF files on the clipboard as this type.
    TPicture::RegisterClipboardFormat(GIFMimeType, create);
}

// Only the file format is unregistered; the clipboard registrations remain.
void UnregisterGIFPicture() { TPicture::UnregisterFileFormat(GIFFileExtension); }

} // namespace vv
