// The in-memory model: shared records, extensions, frame and image properties
// and the colour helpers.
#include "codec/GifImage.h"
#include "codec/LzwCommon.h"
#include "colour/ColourReduction.h"
#include "platform/core/Exceptions.h"

#include <algorithm>

namespace vv {

bool AcceptDamagedData = true;

namespace {

// Count clamped to 0..256, so loops over a map never index past its 256 entries even when Count
// holds an out-of-range value.
int ValidCount(const TGIFColorMap& map) { return std::clamp(map.Count, 0, 256); }

} // namespace

// ---------------------------------------------------------------------------
// Helpers

const char* GIFVersionText(TGIFStandard standard) {
    switch (standard) {
    case gs87a: return "87a";
    case gs89a: return "89a";
    default: return "";
    }
}

int ColorCountToBits(int count) {
    // The count is cut to 16 bits before comparing: 65540 becomes 4 and gives 2 bits, while 0, 1
    // and 3 match no power and throw.
    const auto value = static_cast<std::uint16_t>(count);
    for (int bits = 1; bits <= 8; ++bits)
        if (value == (1u << bits)) return bits;
    throw EInvalidGraphicOperation(SGIFWrongColorCount);
}

int SmallestBitsFor(int count) {
    // Doubles until the table holds count: 5 gives 3 (4 < 5, 8 >= 5); 0, 1 and 2 give 1; counts
    // above 256 give more than 8, with no cap here.
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

TColor TripleToColor(const TGIFTriple& triple) { return RGB(triple.Red, triple.Green, triple.Blue); }

TPoint GrownScreen(TPoint screen, TPoint origin, TPoint size) {
    // 64-bit sums so a large origin plus size cannot overflow int; right and bottom are clamped to
    // 0..65535, so a frame lying left of or above the screen adds nothing.
    const std::int64_t right = std::int64_t(origin.X) + size.X;
    const std::int64_t bottom = std::int64_t(origin.Y) + size.Y;
    // The screen never shrinks: each side is at least its current value.
    std::int64_t width = std::max<std::int64_t>(screen.X, std::clamp<std::int64_t>(right, 0, 65535));
    std::int64_t height = std::max<std::int64_t>(screen.Y, std::clamp<std::int64_t>(bottom, 0, 65535));
    // Past the pixel limit, width is cut first to what fits beside the height, then height to what
    // fits beside that width, neither below the current screen, so a screen already past the limit
    // stays past it.
    if (width * height > MaxBitmapPixels) {
        width = std::max<std::int64_t>(screen.X, MaxBitmapPixels / std::max<std::int64_t>(height, 1));
        if (width * height > MaxBitmapPixels)
            height = std::max<std::int64_t>(screen.Y, MaxBitmapPixels / std::max<std::int64_t>(width, 1));
    }
    return TPoint{static_cast<int>(width), static_cast<int>(height)};
}

int DecodedBitsFor(int colorBits) {
    // Table bits map to a bitmap depth of 1, 4 or 8: 3 bits give a 4-bit bitmap, 6 give 8; 0 or 9
    // throw.
    if (colorBits == 1) return 1;
    if (colorBits >= 2 && colorBits <= 4) return 4;
    if (colorBits >= 5 && colorBits <= 8) return 8;
    throw EInvalidGraphicOperation(SGIFWrongColorCount);
}

std::int64_t DecodedFrameBytes(int width, int height, int colorBits) {
    // Bits outside 1..8 count as 8 instead of throwing, and the 64-bit product keeps large frames
    // from overflowing.
    const int bits = colorBits >= 1 && colorBits <= 8 ? DecodedBitsFor(colorBits) : 8;
    return std::int64_t(DibStride(width, bits)) * height;
}

void GrayColorMap(TGIFColorMap& map) {
    for (int i = 0; i < ValidCount(map); ++i) {
        TGIFTriple& e = map.Entries[static_cast<std::size_t>(i)];
        // The gray of each entry is LumaGray of its colour; that result's red byte is used for all
        // three channels.
        const std::uint8_t v = GetRValue(LumaGray(RGB(e.Red, e.Green, e.Blue)));
        e = TGIFTriple{v, v, v};
    }
}

int FindColorIndex(const TGIFColorMap& map, TColor color) {
    if (color == clNone) return -1;
    // The colour is passed through ColorToRGB before comparing, and the first match wins when the
    // table holds duplicates.
    const TColor rgb = ColorToRGB(color);
    for (int i = 0; i < ValidCount(map); ++i)
        if (TripleToColor(map.Entries[static_cast<std::size_t>(i)]) == rgb) return i;
    return -1;
}

int EntryHolding(const TGIFColorMap& map, int index, TColor color) {
    if (color == clNone) return -1;
    // With entries 2 and 5 both red, a stored index 5 is kept; once entry 5 is recoloured, the
    // first red entry, 2, is returned instead.
    if (index >= 0 && index < ValidCount(map) &&
        TripleToColor(map.Entries[static_cast<std::size_t>(index)]) == ColorToRGB(color))
        return index;
    return FindColorIndex(map, color);
}

std::array<TRGBQuad, 256> QuadsFromColorMap(const TGIFColorMap& map) {
    std::array<TRGBQuad, 256> quads;
    // Entries past the map are mid-gray with reserved byte 128, unlike the map's own entries,
    // which get 0.
    quads.fill(TRGBQuad{128, 128, 128, 128});
    for (int i = 0; i < ValidCount(map); ++i) {
        const TGIFTriple& e = map.Entries[static_cast<std::size_t>(i)];
        quads[static_cast<std::size_t>(i)] = TRGBQuad{e.Blue, e.Green, e.Red, 0};
    }
    return quads;
}

// Negative n gives an empty map; entries must hold at least min(n, 256) quads.
TGIFColorMap ColorMapFromQuads(const TRGBQuad* entries, int n) {
    TGIFColorMap map;
    map.Count = std::clamp(n, 0, 256);
    for (int i = 0; i < map.Count; ++i)
        map.Entries[static_cast<std::size_t>(i)] = TGIFTriple{entries[i].Red, entries[i].Green, entries[i].Blue};
    return map;
}

void SetDecodedPalette(TBitmap& bitmap, const TGIFColorMap& map) {
    const std::array<TRGBQuad, 256> quads = QuadsFromColorMap(map);
    TPaletteEntries& palette = bitmap.PaletteEntries();
    // Assumes the bitmap's palette has at most 256 entries, the size of quads; every copied entry
    // gets reserved byte 0, the gray fill included.
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = TRGBQuad{quads[i].Blue, quads[i].Green, quads[i].Red, 0};
    // Monochrome only for a 1-bit bitmap whose entry 0 is exactly black and entry 1 exactly white;
    // a white-then-black table stays non-monochrome.
    bitmap.SetMonochrome(bitmap.BitsPerPixel() == 1 && palette[0] == TRGBQuad{0, 0, 0, 0} &&
                         palette[1] == TRGBQuad{255, 255, 255, 0});
}

void ReportLzwProgress(TGIFImage* sender, TProgressStage stage, std::uint8_t percent, const std::string& message) {
    // Without a sender the report is dropped.
    if (sender) sender->ReportProgress(stage, percent, message);
}

// ---------------------------------------------------------------------------
// Shared records and extensions

void TGIFData::FreeHandle() { FTrailingLines.Clear(); }

void TGIFItem::FreeHandle() {
    // The stream is emptied, not freed, so IsEncoded turns false while FEncoded still exists.
    if (FEncoded) FEncoded->SetSize(0);
}

void TExtension::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TExtension*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment is checked only after the type check, so a non-extension source still goes
    // to the base class.
    if (other == this) return;
    FCategory = other->FCategory;
    FBlockBytes = other->FBlockBytes;
    // A source without sub-blocks leaves this extension's own sub-block list as it was.
    if (other->FSubBlocks) {
        if (!FSubBlocks) FSubBlocks = std::make_unique<TStrings>();
        FSubBlocks->Assign(*other->FSubBlocks);
    }
}

TExtension* FindExtension(const TExtensionList& list, TGIFExtensionKind kind) {
    // Searched from the end, so the last extension of the kind wins.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->FCategory == kind) return it->get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Frame

TGIFFrame::TGIFFrame(TGIFImage* image) : FParentImage(image) { Reset(); }

TGIFFrame::~TGIFFrame() {
    // The frame leaves the decoded-frame cache before its item is released.
    TDecodedFrameCache::Leave(*this);
    TSharedImage::Release(FItemData);
}

void TGIFFrame::NewItem() { ReplaceShared(FItemData, new TGIFItem); }

void TGIFFrame::UniqueItem() {
    // Copy-on-write: runs only while another holder shares the item; the copied stream is left at
    // position 0 for reading.
    if (FItemData->RefCount() < 2) return;
    auto own = std::make_unique<TGIFItem>();
    if (FItemData->FEncoded) {
        own->FEncoded = std::make_unique<TMemoryStream>();
        own->FEncoded->WriteBuffer(FItemData->FEncoded->Memory(), FItemData->FEncoded->DataSize());
        own->FEncoded->SetPosition(0);
    }
    own->FDimensions = FItemData->FDimensions;
    own->FDescriptorFlags = FItemData->FDescriptorFlags;
    own->FColorBits = FItemData->FColorBits;
    own->FColors = FItemData->FColors;
    ReplaceShared(FItemData, own.release());
}

std::unique_ptr<TGIFFrame> TGIFFrame::SharedCopy() const {
    auto copy = std::make_unique<TGIFFrame>(FParentImage);
    // The copy shares the compressed data but gets no bitmap, so it decodes when its picture is
    // first asked for.
    ReplaceShared(copy->FItemData, FItemData);
    // These flags are set here because AssignProperties does not copy them.
    copy->FRowsInterlaced = FRowsInterlaced;
    copy->FDamaged = FDamaged;
    copy->FGrayed = FGrayed;
    copy->FUsesLocalTable = FUsesLocalTable;
    copy->AssignProperties(*this);
    return copy;
}

void TGIFFrame::AssignProperties(const TGIFFrame& source) {
    // Without this check, clearing the extension list would also empty the source's list.
    if (&source == this) return;
    FOrigin = source.FOrigin;
    FKeyColor = source.FKeyColor;
    FKeyIndex = source.FKeyIndex;
    FDelay = source.FDelay;
    FUndrawMethod = source.FUndrawMethod;
    FExtensionList.clear();
    for (const auto& extension : source.FExtensionList) {
        FExtensionList.push_back(std::make_unique<TExtension>());
        FExtensionList.back()->Assign(extension.get());
    }
}

// FDecoded and the extension list are not touched.
void TGIFFrame::Reset() {
    NewItem();
    FGrayed = false;
    FDamaged = false;
    FKeyColor = clNone;
    FKeyIndex = -1;
    FOrigin = TPoint{};
    FRowsInterlaced = false;
    FUsesLocalTable = false;
    FDelay = 0;
    FUndrawMethod = 0;
}

void TGIFFrame::NotifyChanged() {
    if (FParentImage) FParentImage->Changed();
}

template <class T> void TGIFFrame::ChangeProperty(T& field, T value, bool onlyInGIF89a) {
    // Equal values do nothing: no notification and no version raise. SetDelay(0) never requires
    // GIF89a; SetDelay(10) does.
    if (value == field) return;
    field = value;
    if (onlyInGIF89a && FParentImage) FParentImage->RequireStandard(gs89a);
    NotifyChanged();
}

void TGIFFrame::SetOrigin(TPoint origin) {
    if (origin == FOrigin) return;
    FOrigin = origin;
    // The screen grows by the item's declared dimensions, not the decoded bitmap, and never
    // shrinks.
    if (FParentImage) FParentImage->GrowScreen(origin, FItemData->FDimensions);
    NotifyChanged();
}

void TGIFFrame::SetDelay(std::uint16_t delay) { ChangeProperty(FDelay, delay, delay != 0); }

void TGIFFrame::SetUndrawMethod(std::uint8_t method) { ChangeProperty(FUndrawMethod, method, method != 0); }

void TGIFFrame::SetTransparentColor(TColor color) { ChangeProperty(FKeyColor, color, color != clNone); }

int TGIFFrame::TransparentIndex() const { return EntryHolding(FItemData->FColors, FKeyIndex, FKeyColor); }

void TGIFFrame::SetTransparentIndex(int index) {
    // The index is stored even when out of range; only an in-range index also sets the key colour,
    // which notifies only if that colour differs.
    FKeyIndex = index;
    const TGIFColorMap& colors = FItemData->FColors;
    if (index >= 0 && index < ValidCount(colors))
        SetTransparentColor(TripleToColor(colors.Entries[static_cast<std::size_t>(index)]));
}

TStrings& TGIFFrame::FrameComment() {
    TExtension* comment = FindExtension(FExtensionList, ekComment);
    // A missing comment is appended as a new extension at the end, so the next lookup finds it as
    // the last one.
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
    // An empty list with no existing comment changes nothing, so no comment extension is created.
    if (current ? *current == lines : lines.Count() == 0) return;
    FrameComment().Assign(lines);
    NotifyChanged();
}

namespace {

// Compressed data over a colour table decode to the size their descriptor
// declares (frames past the pixel limit are refused when read).
bool SizeFromData(const TGIFFrame& frame) {
    const TBitmap* decoded = frame.DecodedObject();
    const TGIFItem& item = *frame.ItemData();
    // Only with SizesFromData on, no usable bitmap, data present and a valid table; otherwise the
    // size comes from decoding.
    return frame.ParentImage() && frame.ParentImage()->SizesFromData() && (!decoded || decoded->Empty()) &&
           item.IsEncoded() && item.FColorBits >= 1 && item.FColorBits <= 8;
}

} // namespace

int TGIFFrame::Width() {
    if (SizeFromData(*this)) return FItemData->FDimensions.X;
    // A present but empty FEncoded still reaches DecodedBitmap.
    if (!FDecoded && !FItemData->FEncoded) return 0;
    return DecodedBitmap().Width();
}

int TGIFFrame::Height() {
    if (SizeFromData(*this)) return FItemData->FDimensions.Y;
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
    // The change handler is dropped first, so nothing done while frames and data are torn down can
    // call it.
    OnChange = nullptr;
    FFrames.clear();
    TSharedImage::Release(FGlobalData);
}

void TGIFImage::InitEmpty() {
    ReplaceShared(FGlobalData, new TGIFData);
    FFrames.clear();
    FDamaged = false;
    FCurrent = -1;
    FScreenWidth = 0;
    FScreenHeight = 0;
    FBackgroundColor = clNone;
    FBackgroundIndex = -1;
    // One showing, no loop, standard unknown until something requires one.
    FRepeatCount = 1;
    FLooping = false;
    FStandard = gsUnknown;
}

void TGIFImage::Clear() { Assign(nullptr); }

void TGIFImage::SetFrameIndex(int index) {
    // Clamped to -1..Count-1: with 3 frames, 7 becomes 2; an empty image always gets -1.
    index = std::clamp(index, -1, Count() - 1);
    if (index == FCurrent) return;
    FCurrent = index;
    FPaletteModified = true;
    Changed();
}

void TGIFImage::SetDecodedBudget(std::int64_t bytes) {
    // Once made, the cache stays (frames are in it); without a budget it keeps everything.
    const std::int64_t budget = bytes > 0 ? bytes : Unbudgeted;
    if (FCache)
        FCache->SetBudget(budget);
    else if (bytes > 0)
        FCache = std::make_shared<TDecodedFrameCache>(budget);
}

// An empty image reports 0 whatever size is stored.
int TGIFImage::ScreenWidth() const { return Empty() ? 0 : FScreenWidth; }
int TGIFImage::ScreenHeight() const { return Empty() ? 0 : FScreenHeight; }

void TGIFImage::SetBackgroundColor(TColor color) {
    if (color == FBackgroundColor) return;
    FBackgroundColor = color;
    Changed();
}

int TGIFImage::BackgroundIndex() const {
    return EntryHolding(FGlobalData->FGlobalColors, FBackgroundIndex, FBackgroundColor);
}

void TGIFImage::SetLooping(bool looping) {
    if (looping == FLooping) return;
    FLooping = looping;
    Changed();
}

void TGIFImage::SetRepeatCount(std::uint16_t count) {
    // Capped before comparing, so 40000 is stored as 30000, and setting 40000 again counts as no
    // change.
    count = std::min<std::uint16_t>(count, 30000);
    if (count == FRepeatCount) return;
    FRepeatCount = count;
    Changed();
}

void TGIFImage::UniqueGlobalData() {
    // Copy-on-write of the global record; a record held only here is changed in place.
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
    UniqueGlobalData();
    FGlobalData->FTrailingLines.Assign(lines);
}

bool TGIFImage::Damaged() const {
    return FDamaged || std::any_of(FFrames.begin(), FFrames.end(), [](const auto& f) { return f->Damaged(); });
}

void TGIFImage::UpdateScreenSize() {
    // Rebuilt from zero so the screen can shrink here; Width and Height may decode each frame.
    FScreenWidth = 0;
    FScreenHeight = 0;
    for (const auto& frame : FFrames) GrowScreen(frame->FOrigin, TPoint{frame->Width(), frame->Height()});
}

void TGIFImage::GrowScreen(TPoint origin, TPoint size) {
    const TPoint grown = GrownScreen(TPoint{FScreenWidth, FScreenHeight}, origin, size);
    // GrownScreen keeps each side within 0..65535, so the 16-bit fields hold the value.
    FScreenWidth = static_cast<std::uint16_t>(grown.X);
    FScreenHeight = static_cast<std::uint16_t>(grown.Y);
}

// Relies on gsUnknown < gs87a < gs89a; the version is only ever raised here.
void TGIFImage::RequireStandard(TGIFStandard least) { FStandard = std::max(FStandard, least); }

void TGIFImage::ReportProgress(TProgressStage stage, std::uint8_t percent, const std::string& message) {
    // Passed on with redraw off and an empty rectangle.
    Progress(stage, percent, false, TRect{}, message);
}

} // namespace vv
