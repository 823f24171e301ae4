// The in-memory model: shared records, extensions, frame and image properties
// and the colour helpers.
#include "codec/LzwCommon.h"
#include "codec/QvGIF.h"
#include "platform/core/Exceptions.h"

#include <algorithm>

namespace vv {

// Holds the GIF model's state and the rules that keep it consistent. The colour-map helpers
// convert between triples, TColor values and RGB quads, and clamp every map count to 0..256 before
// indexing. Frames hold reference-counted TSharedImage item records, and the image holds its
// global data the same way, copying it only when UniqueGlobalData finds another holder. Frame
// setters ignore unchanged values, raise the parent to 89a when a delay, undraw method or key
// colour needs it, and then call the parent's Changed. Extensions sit in a list that is searched
// from the back.
bool AcceptDamagedData = true;

namespace {

// Screen sizes are 16-bit; a frame reaching past 65535 pins the screen there.
std::uint16_t ClampScreen(std::int64_t value) {
    // The sum is formed in 64 bits so it cannot overflow: a width of 1000 at origin 65000 gives
    // 66000, which pins to 65535, and a negative result pins to 0.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535));
}

std::uint8_t GrayOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The weights sum to 256, so white gives (256*255)>>8 = 255, and the result always fits a
    // byte.
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
}

// Bounds every loop over Entries, so a corrupt Count never indexes past 256 and a negative Count
// means an empty map.
int ValidCount(const TGIFColorMap& map) { return std::clamp(map.Count, 0, 256); }

} // namespace

// ---------------------------------------------------------------------------
// Helpers

const char* GIFVersionText(TGIFStandard standard) {
    // Any other standard, gsUnknown included, yields an empty string.
    switch (standard) {
    case gs87a: return "87a";
    case gs89a: return "89a";
    default: return "";
    }
}

// Only an exact power of two from 2 to 256 is accepted: 2 gives 1 bit and 256 gives 8. A count of
// 0, 1, 3 or 512 throws.
int ColorCountToBits(int count) {
    const auto value = static_cast<std::uint16_t>(count);
    for (int bits = 1; bits <= 8; ++bits)
        if (value == (1u << bits)) return bits;
    throw EInvalidGraphicOperation(SGIFWrongColorCount);
}

TColor TripleToColor(const TGIFTriple& triple) { return RGB(triple.Red, triple.Green, triple.Blue); }

TColor LumaGray(TColor color) {
    const std::uint8_t v = GrayOf(GetRValue(color), GetGValue(color), GetBValue(color));
    return RGB(v, v, v);
}

void GrayColorMap(TGIFColorMap& map) {
    for (int i = 0; i < ValidCount(map); ++i) {
        TGIFTriple& e = map.Entries[static_cast<std::size_t>(i)];
        const std::uint8_t v = GrayOf(e.Red, e.Green, e.Blue);
        e = TGIFTriple{v, v, v};
    }
}

int FindColorIndex(const TGIFColorMap& map, TColor color) {
    // clNone never matches an entry.
    if (color == clNone) return -1;
    const TColor rgb = ColorToRGB(color);
    // The first match wins, so when entries are duplicated the lowest index is returned.
    for (int i = 0; i < ValidCount(map); ++i)
        if (TripleToColor(map.Entries[static_cast<std::size_t>(i)]) == rgb) return i;
    return -1;
}

std::array<TRGBQuad, 256> QuadsFromColorMap(const TGIFColorMap& map) {
    std::array<TRGBQuad, 256> quads;
    // Slots past Count keep this grey fill.
    quads.fill(TRGBQuad{128, 128, 128, 128});
    for (int i = 0; i < ValidCount(map); ++i) {
        const TGIFTriple& e = map.Entries[static_cast<std::size_t>(i)];
        // The quad order is blue, green, red, then a zero reserved byte.
        quads[static_cast<std::size_t>(i)] = TRGBQuad{e.Blue, e.Green, e.Red, 0};
    }
    return quads;
}

TGIFColorMap ColorMapFromQuads(const TRGBQuad* entries, int n) {
    TGIFColorMap map;
    // A negative n gives an empty map, and n above 256 copies only the first 256 entries.
    map.Count = std::clamp(n, 0, 256);
    for (int i = 0; i < map.Count; ++i)
        map.Entries[static_cast<std::size_t>(i)] = TGIFTriple{entries[i].Red, entries[i].Green, entries[i].Blue};
    return map;
}

void ReportLzwProgress(TGIFImage* sender, TProgressStage stage, std::uint8_t percent, const std::string& message) {
    // A null sender makes progress reporting a no-op.
    if (sender) sender->ReportProgress(stage, percent, message);
}

// ---------------------------------------------------------------------------
// Shared records and extensions

void TGIFData::FreeHandle() { FTrailingLines.Clear(); }

void TGIFItem::FreeHandle() {
    // Empties the encoded buffer but keeps the buffer object.
    if (FEncoded) FEncoded->SetSize(0);
}

void TExtension::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TExtension*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning to itself changes nothing.
    if (other == this) return;
    FCategory = other->FCategory;
    FBlockBytes = other->FBlockBytes;
    if (other->FSubBlocks) {
        if (!FSubBlocks) FSubBlocks = std::make_unique<TStrings>();
        FSubBlocks->Assign(*other->FSubBlocks);
    }
}

TExtension* FindExtension(const TExtensionList& list, TGIFExtensionKind kind) {
    // The search runs in reverse, so the extension of that kind added last is the one found.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->FCategory == kind) return it->get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Frame

TGIFFrame::TGIFFrame(TGIFImage* image) : FParentImage(image) { Reset(); }

TGIFFrame::~TGIFFrame() { TSharedImage::Release(FItemData); }

void TGIFFrame::NewItem() { ReplaceShared(FItemData, new TGIFItem); }

void TGIFFrame::Reset() {
    // Swaps in a fresh item, which detaches this frame from any item data it shared.
    NewItem();
    FGrayed = false;
    FDamaged = false;
    FKeyColor = clNone;
    FOrigin = TPoint{};
    FRowsInterlaced = false;
    FUsesLocalTable = false;
    FDelay = 0;
    FUndrawMethod = 0;
}

void TGIFFrame::NotifyChanged() {
    if (FParentImage) FParentImage->Changed();
}

void TGIFFrame::SetOrigin(TPoint origin) {
    if (origin == FOrigin) return;
    FOrigin = origin;
    // The screen only grows here: a 100x50 frame placed at (20,10) makes the screen at least
    // 120x60, and moving it back never shrinks the screen.
    if (FParentImage) {
        FParentImage->FScreenWidth = std::max(
            FParentImage->FScreenWidth, ClampScreen(std::int64_t(FItemData->FDimensions.X) + origin.X));
        FParentImage->FScreenHeight = std::max(
            FParentImage->FScreenHeight, ClampScreen(std::int64_t(FItemData->FDimensions.Y) + origin.Y));
    }
    NotifyChanged();
}

void TGIFFrame::SetDelay(std::uint16_t delay) {
    if (delay == FDelay) return;
    FDelay = delay;
    // Setting the delay back to zero does not lower the standard.
    if (delay != 0 && FParentImage) FParentImage->FStandard = gs89a;
    NotifyChanged();
}

void TGIFFrame::SetUndrawMethod(std::uint8_t method) {
    if (method == FUndrawMethod) return;
    FUndrawMethod = method;
    if (method != 0 && FParentImage) FParentImage->FStandard = gs89a;
    NotifyChanged();
}

void TGIFFrame::SetTransparentColor(TColor color) {
    if (color == FKeyColor) return;
    FKeyColor = color;
    if (color != clNone && FParentImage) FParentImage->FStandard = gs89a;
    NotifyChanged();
}

TStrings& TGIFFrame::FrameComment() {
    TExtension* comment = FindExtension(FExtensionList, ekComment);
    if (!comment) {
        FExtensionList.push_back(std::make_unique<TExtension>(ekComment));
        comment = FExtensionList.back().get();
    }
    if (!comment->FSubBlocks) comment->FSubBlocks = std::make_unique<TStrings>();
    return *comment->FSubBlocks;
}

const TStrings* TGIFFrame::FindFrameComment() const {
    const TExtension* comment = FindExtension(FExtensionList, ekComment);
    return comment ? comment->FSubBlocks.get() : nullptr;
}

void TGIFFrame::SetFrameComment(const TStrings& lines) {
    const TStrings* current = FindFrameComment();
    // With no comment extension and empty lines nothing is created; otherwise the existing lines
    // are compared first.
    if (current ? *current == lines : lines.Count() == 0) return;
    FrameComment().Assign(lines);
    NotifyChanged();
}

int TGIFFrame::Width() {
    // A frame with neither decoded nor encoded data reports 0 instead of building a bitmap.
    if (!FDecoded && !FItemData->FEncoded) return 0;
    return DecodedBitmap().Width();
}

int TGIFFrame::Height() {
    if (!FDecoded && !FItemData->FEncoded) return 0;
    return DecodedBitmap().Height();
}

// ---------------------------------------------------------------------------
// Image

TGIFImage::TGIFImage() {
    InitEmpty();
    FTransparent = true;
}

TGIFImage::~TGIFImage() {
    OnChange = nullptr;
    FFrames.clear();
    TSharedImage::Release(FGlobalData);
}

void TGIFImage::InitEmpty() {
    ReplaceShared(FGlobalData, new TGIFData);
    FFrames.clear();
    FDamaged = false;
    // -1 means that no frame is current.
    FCurrent = -1;
    FScreenWidth = 0;
    FScreenHeight = 0;
    FBackgroundColor = clNone;
    FRepeatCount = 1;
    FLooping = false;
    FStandard = gsUnknown;
}

void TGIFImage::Clear() { Assign(nullptr); }

void TGIFImage::SetFrameIndex(int index) {
    // A target of 7 with 3 frames becomes 2; an empty image forces -1.
    index = std::clamp(index, -1, Count() - 1);
    if (index == FCurrent) return;
    FCurrent = index;
    // Any change of frame marks the palette as modified.
    FPaletteModified = true;
    Changed();
}

// An empty image reports 0 whatever size is stored.
int TGIFImage::ScreenWidth() const { return Empty() ? 0 : FScreenWidth; }
int TGIFImage::ScreenHeight() const { return Empty() ? 0 : FScreenHeight; }

void TGIFImage::SetBackgroundColor(TColor color) {
    if (color == FBackgroundColor) return;
    FBackgroundColor = color;
    Changed();
}

void TGIFImage::SetLooping(bool looping) {
    if (looping == FLooping) return;
    FLooping = looping;
    Changed();
}

void TGIFImage::SetRepeatCount(std::uint16_t count) {
    // Values above 30000 are capped, so 40000 is stored as 30000.
    count = std::min<std::uint16_t>(count, 30000);
    if (count == FRepeatCount) return;
    FRepeatCount = count;
    Changed();
}

void TGIFImage::UniqueGlobalData() {
    // A sole owner edits in place; otherwise each field is copied into a private record before the
    // swap.
    if (FGlobalData->RefCount() < 2) return;
    auto* own = new TGIFData;
    own->FTrailingLines = FGlobalData->FTrailingLines;
    own->FAspect = FGlobalData->FAspect;
    own->FGlobalBits = FGlobalData->FGlobalBits;
    own->FColorResolution = FGlobalData->FColorResolution;
    own->FGlobalColors = FGlobalData->FGlobalColors;
    ReplaceShared(FGlobalData, own);
}

void TGIFImage::SetTrailingComment(const TStrings& lines) {
    // Detaches first so that other holders of the shared record keep their comment.
    UniqueGlobalData();
    FGlobalData->FTrailingLines.Assign(lines);
}

bool TGIFImage::Damaged() const {
    // The image counts as damaged if its own flag is set or any frame is damaged.
    return FDamaged || std::any_of(FFrames.begin(), FFrames.end(), [](const auto& f) { return f->Damaged(); });
}

void TGIFImage::UpdateScreenSize() {
    // Recomputes the size from zero, so, unlike SetOrigin, it can shrink the screen. Width and
    // Height may decode each frame.
    FScreenWidth = 0;
    FScreenHeight = 0;
    for (const auto& frame : FFrames) {
        FScreenWidth = std::max(FScreenWidth, ClampScreen(std::int64_t(frame->Width()) + frame->FOrigin.X));
        FScreenHeight = std::max(FScreenHeight, ClampScreen(std::int64_t(frame->Height()) + frame->FOrigin.Y));
    }
}

void TGIFImage::ReportProgress(TProgressStage stage, std::uint8_t percent, const std::string& message) {
    // Always reports without a redraw, using an empty rectangle.
    Progress(stage, percent, false, TRect{}, message);
}

} // namespace vv
