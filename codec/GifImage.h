#pragma once
// QvGIF: an animated GIF image held in memory as an ordered list of frames
// plus the data the whole image shares. Each frame keeps its LZW-compressed
// pixels exactly as read or as last encoded and decodes them into a bitmap
// only when asked. Compressed data and global data live in reference-counted
// records, so copying frames or images copies pointers, not pixels.
#include "codec/DecodedFrameCache.h"
#include "codec/LzwCommon.h"
#include "platform/core/Bitmap.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Graphics.h"
#include "platform/core/SharedImage.h"
#include "platform/core/Streams.h"
#include "platform/core/Strings.h"
#include "platform/core/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vv {

class TCanvas;
class TGIFImage;
struct TFrameDecodeJob;
struct TFrameEncodeJob;
struct TIndexedPicture;
struct TOptimizedAnimation;

// ---------------------------------------------------------------------------
// Enumerations and colour tables

// Version of a GIF stream.
enum TGIFStandard : std::uint8_t { gsUnknown = 0, gs87a = 1, gs89a = 2 };

// What happens to a frame's area before the next frame is shown (the GIF
// disposal method). Files may hold the values 4 to 7 as well; the model keeps
// them in a byte and writes them back unchanged.
enum TUndrawMethod : std::uint8_t { umUndefined = 0, umLeave = 1, umRestoreBackground = 2, umRestorePrevious = 3 };

// Kind of an extension block; ExtensionLabel gives the byte that introduces it.
enum TGIFExtensionKind : std::uint8_t { ekGraphicControl = 0, ekPlainText = 1, ekApplication = 2, ekComment = 3 };
constexpr std::uint8_t ExtensionLabel(TGIFExtensionKind kind) {
    constexpr std::uint8_t labels[] = {0xF9, 0x01, 0xFF, 0xFE};
    return labels[kind];
}

// One colour table entry, in the byte order of a GIF colour table.
struct TGIFTriple {
    std::uint8_t Red = 0, Green = 0, Blue = 0;
    friend bool operator==(const TGIFTriple&, const TGIFTriple&) = default;
};

// A colour table, always copied as a whole. Count 0 means there is no table;
// entries from Count on are never written.
struct TGIFColorMap {
    std::int32_t Count = 0;
    std::array<TGIFTriple, 256> Entries{};
};

// ---------------------------------------------------------------------------
// Messages of the codec (raised as EInvalidGraphicOperation)

inline constexpr const char* SGIFUnknownVersion = "Unknown GIF version";
inline constexpr const char* SGIFEncodeError = "GIF image encoding error";
inline constexpr const char* SGIFDecodeError = "GIF encoded data is corrupt";
inline constexpr const char* SGIFCodeSizeError = "GIF code size not in range 2 to 9";
inline constexpr const char* SGIFWrongColorCount = "Wrong number of colors; must be a power of 2";
inline constexpr const char* SGIFUnknownExtension = "Unrecognized extension block: %.2x";
inline constexpr const char* SGIFNoDataToWrite = "No GIF Data to write";
inline constexpr const char* SGIFChangeSize = "Cannot change the Size of a GIF image";
// Pictures above MaxBitmapPixels are refused before any pixel memory is taken.
inline constexpr const char* SGIFFrameTooLarge = "GIF frame of %d x %d pixels is too large";

// Frames of one image together may decode into at most this much pixel memory.
inline constexpr std::int64_t MaxDecodedBytes = std::int64_t(1) << 30;
inline constexpr const char* SGIFPixelBudget = "GIF frames need more than the %d MiB allowed for their pixels";

// Registration names of the picture class and its clipboard format.
inline constexpr const char* GIFClipboardFormatName = "GIF Image";
// Other programs exchange GIF files on the clipboard as this type.
inline constexpr const char* GIFMimeType = "image/gif";
inline constexpr const char* GIFFileExtension = "gif";
inline constexpr const char* GIFFileDescription = "CompuServe GIF Image";

// ---------------------------------------------------------------------------
// Module-level state and helpers

// When true (its only value in the program), a frame whose data end early or
// whose LZW data are damaged is read and decoded as far as possible and
// marked damaged; when false such data fail.
extern bool AcceptDamagedData;

// "", "87a" or "89a".
const char* GIFVersionText(TGIFStandard standard);
// 1 to 8 for the counts 2, 4, ..., 256 (compared as a 16-bit value); any
// other count fails with "Wrong number of colors; must be a power of 2".
int ColorCountToBits(int count);
// Bits of the smallest table of at least count entries (at least 1).
int SmallestBitsFor(int count);
TColor TripleToColor(const TGIFTriple& triple);
// The logical screen grown to cover a frame of size at origin. Sizes are
// 16-bit, and the screen stops growing at the pixel limit (frames beyond it
// are shown clipped), so that what is written can be read again.
TPoint GrownScreen(TPoint screen, TPoint origin, TPoint size);
// Bytes of a frame's decoded bitmap for a colour table of colorBits bits.
std::int64_t DecodedFrameBytes(int width, int height, int colorBits);
// Depth of the decoded bitmap for a colour table of colorBits bits (1 to 8).
int DecodedBitsFor(int colorBits);
// Turns every valid entry of the map to its gray, in place.
void GrayColorMap(TGIFColorMap& map);
// Index of the first of the map's Count entries equal to ColorToRGB(color);
// -1 for clNone or when none matches.
int FindColorIndex(const TGIFColorMap& map, TColor color);
// Entry index when it holds color, else the first entry of color (-1 for
// clNone or when none holds it).
int EntryHolding(const TGIFColorMap& map, int index, TColor color);
// 256 DIB colour-table entries: the map's colours as (blue, green, red, 0),
// every later entry (128, 128, 128, 128).
std::array<TRGBQuad, 256> QuadsFromColorMap(const TGIFColorMap& map);
// The map of the first min(256, n) entries; everything else zero.
TGIFColorMap ColorMapFromQuads(const TRGBQuad* entries, int n);
// Gives a decoded frame's bitmap its palette: the map's colours, mid-gray
// past them, reserved bytes 0; monochrome when a 1-bit table is black, white.
void SetDecodedPalette(TBitmap& bitmap, const TGIFColorMap& map);

// ---------------------------------------------------------------------------
// Shared records

// Data of the whole image, shared by images that are copies of each other.
class TGIFData : public TSharedImage {
public:
    TGIFData() = default;
    ~TGIFData() override = default;

    TStrings FTrailingLines;           // the comment after the last frame, one string per sub-block
    std::uint8_t FAspect = 0;          // pixel aspect byte, kept as read
    std::uint8_t FGlobalBits = 0;      // global table size in bits (1 to 8)
    std::uint8_t FColorResolution = 0; // colour resolution field + 1, as read
    TGIFColorMap FGlobalColors;        // Count 0 when the image has no global table

protected:
    void FreeHandle() override;
};

// The compressed data of one frame, shared by frames that are copies of each other.
class TGIFItem : public TSharedImage {
public:
    TGIFItem() = default;
    ~TGIFItem() override = default;

    // Table-based image data as in a GIF stream: code size byte, data
    // sub-blocks, normally the terminator. None or empty: not encoded.
    std::unique_ptr<TMemoryStream> FEncoded;
    TPoint FDimensions;                // X = width, Y = height in pixels
    std::uint8_t FDescriptorFlags = 0; // packed byte of the image descriptor as read
    std::uint8_t FColorBits = 0;       // bits of the table the pixel values index; 0 without one
    TGIFColorMap FColors;              // the local table, or a copy of the global one

    bool IsEncoded() const { return FEncoded && FEncoded->DataSize() > 0; }

protected:
    void FreeHandle() override;
};

// ---------------------------------------------------------------------------
// Extensions

// One extension block that belongs to a frame (graphic control or comment;
// the reader drops the other kinds).
class TExtension : public TPersistent {
public:
    TExtension() = default;
    explicit TExtension(TGIFExtensionKind kind) : FCategory(kind) {}
    ~TExtension() override = default;
    const char* ClassName() const override { return "TExtension"; }
    void Assign(const TPersistent* source) override;

    TGIFExtensionKind FCategory = ekGraphicControl;
    // The data sub-blocks, one string each; none for a graphic control extension.
    std::unique_ptr<TStrings> FSubBlocks;
    // The fixed part exactly as in the stream, starting with its block-size byte.
    std::array<std::uint8_t, 13> FBlockBytes{};

    // Graphic control fields (little-endian in FBlockBytes).
    std::uint8_t Packed() const { return FBlockBytes[1]; }
    std::uint16_t DelayTime() const { return ReadLE16(FBlockBytes.data() + 2); }
    std::uint8_t TransparentIndex() const { return FBlockBytes[4]; }
};

using TExtensionList = std::vector<std::unique_ptr<TExtension>>;

// The last extension of a kind in the list, or none.
TExtension* FindExtension(const TExtensionList& list, TGIFExtensionKind kind);

// ---------------------------------------------------------------------------
// Frames

// A frame's bitmap, marked when it is exactly what the frame's compressed
// data decode to: only such a bitmap may be dropped and decoded again.
// Any other bitmap put in its place is unmarked.
class TFrameBitmap {
public:
    TFrameBitmap& operator=(std::unique_ptr<TBitmap> bitmap) {
        FBitmap = std::move(bitmap);
        FFromData = false;
        return *this;
    }
    TFrameBitmap& operator=(TFrameBitmap&& other) noexcept {
        FBitmap = std::move(other.FBitmap);
        FFromData = false;
        return *this;
    }
    void SetDecoded(std::unique_ptr<TBitmap> bitmap) {
        FBitmap = std::move(bitmap);
        FFromData = true;
    }
    void reset() { *this = nullptr; }
    bool FromData() const { return FFromData && FBitmap; }
    TBitmap* get() const { return FBitmap.get(); }
    TBitmap* operator->() const { return FBitmap.get(); }
    TBitmap& operator*() const { return *FBitmap; }
    explicit operator bool() const { return static_cast<bool>(FBitmap); }

private:
    std::unique_ptr<TBitmap> FBitmap;
    bool FFromData = false;
};

class TGIFFrame : public TPersistent {
public:
    explicit TGIFFrame(TGIFImage* image);
    ~TGIFFrame() override;
    TGIFFrame(const TGIFFrame&) = delete;
    TGIFFrame& operator=(const TGIFFrame&) = delete;
    const char* ClassName() const override { return "TGIFFrame"; }

    // Copies between frames, images and pictures.
    void Assign(const TPersistent* source) override;
    void AssignTo(TPersistent* dest) const override;

    // Back to defaults with a new empty item; the bitmap and the extensions stay.
    void Reset();

    TGIFImage* ParentImage() const { return FParentImage; }
    TPoint Origin() const { return FOrigin; }
    // Stores the position and grows the image's screen to cover the frame.
    void SetOrigin(TPoint origin);
    std::uint16_t Delay() const { return FDelay; } // milliseconds
    void SetDelay(std::uint16_t delay);
    std::uint8_t UndrawMethod() const { return FUndrawMethod; }
    void SetUndrawMethod(std::uint8_t method);
    TColor TransparentColor() const { return FKeyColor; }
    // A new key colour; the entry the frame was read with (or given) stays
    // the transparent one while it holds that colour.
    void SetTransparentColor(TColor color);
    // The colour table entry whose pixels are transparent: the one the frame
    // was read with or given while it still holds the key colour, else the
    // first entry of the key colour; -1 without either.
    int TransparentIndex() const;
    // Makes entry index of the frame's table the transparent one, with its colour as the key.
    void SetTransparentIndex(int index);
    // The lines of the last comment extension; one is created when missing.
    TStrings& FrameComment();
    void SetFrameComment(const TStrings& lines);
    // The lines of the last comment extension, or none; creates nothing.
    const TStrings* FindFrameComment() const;

    // Size of the decoded bitmap, decoding it when needed (see the image's
    // SizesFromData); 0 when the frame has neither a bitmap nor compressed data.
    int Width();
    int Height();
    bool Damaged() const { return FDamaged; }
    bool Grayed() const { return FGrayed; }
    bool UsesLocalTable() const { return FUsesLocalTable; }
    // Asks the frame to be written with the image's global table instead of
    // a table of its own whenever both hold the same colours.
    void ShareGlobalTable();
    bool RowsInterlaced() const { return FRowsInterlaced; }
    TGIFItem* ItemData() const { return FItemData; }
    TExtensionList& ExtensionList() { return FExtensionList; }
    const TExtensionList& ExtensionList() const { return FExtensionList; }
    // The bitmap object, if any, without decoding.
    TBitmap* DecodedObject() const { return FDecoded.get(); }

    // The frame's picture; decodes the compressed data when the cached bitmap
    // is missing or empty.
    TBitmap& DecodedBitmap();
    // The BMP file image of the decoded frame, written into the emptied stream
    // and left at position 0.
    void DecodeToDIBStream(TMemoryStream& stream);
    // Gives the frame compressed data from its bitmap (reduced to 8 bits when
    // deeper). showReduced: a reduced bitmap is replaced by the picture its
    // data decode to, so that the frame shows the colours it is saved with.
    void EncodeFromBitmap(bool showReduced = false);
    // Gives the frame compressed data from a BMP file image of 1, 4 or 8 bits.
    void EncodeDIBStream(TMemoryStream& stream);
    // Draws the bitmap scaled into rect, leaving out the transparent index
    // (of an indexed bitmap) or colour when asked.
    void Draw(TCanvas& canvas, const TRect& rect, bool transparent);
    void ConvertToGray(bool encode);
    // Brings the graphic control and comment extensions in line with the properties.
    void SyncExtensions();
    // Reads one image block (the "," has been consumed) from the bytes of the stream.
    void LoadImageBlock(TReadOnlyMemoryStream& data);

    // For undo: a copy that shares the compressed data and holds no picture
    // (it decodes when asked), and the properties alone (place, delay,
    // disposal, transparency, extensions) copied from another frame without
    // a change notification.
    std::unique_ptr<TGIFFrame> SharedCopy() const;
    void AssignProperties(const TGIFFrame& source);

private:
    friend class TGIFImage;
    friend class TDecodedFrameCache;

    // Takes the frame's data and properties; its bitmap is copied when asked
    // (else this frame decodes when it needs its picture).
    void AssignFrame(const TGIFFrame& frame, bool copyBitmap);
    // Raises the owning image's change notification.
    void NotifyChanged();
    // Stores a new property value and notifies; onlyInGIF89a: the value needs a GIF89a file.
    template <class T> void ChangeProperty(T& field, T value, bool onlyInGIF89a);
    // Replaces the item by a new empty one.
    void NewItem();
    // Gives the frame an item of its own before it is changed in place.
    void UniqueItem();
    // Fills bitmap with the decoded frame (its rows, palette and monochrome flag).
    void DecodeInto(TBitmap& bitmap);
    // What a worker decoded for the frame: its progress reported again, its
    // failure raised, its bitmap kept (when the cache has room for it).
    void TakeDecode(TFrameDecodeJob& job);
    // A bitmap just decoded from the frame's data becomes the frame's; the
    // image's cache, if any, counts it.
    void KeepDecoded(std::unique_ptr<TBitmap> bitmap);
    // The transparent palette index of the frame's indexed bitmap; -1 for none.
    int KeyIndexIn(const TBitmap& bitmap) const;

    // The parts of an image block, in stream order.
    void ReadLocalColorTable(TReadOnlyMemoryStream& data, std::uint8_t flags);
    void ReadImageData(TReadOnlyMemoryStream& data);
    void TakeImageDescriptor(const std::uint8_t* descriptor);
    void TakeGraphicControls();
    void PutImage(TStream& out);

    // Encodes the rows of an indexed picture into the frame's item.
    void EncodeRows(const TIndexedPicture& picture);
    // Reduces (beyond 8 bits) and compresses the frame's bitmap into the
    // job, touching nothing else; failures are kept in the job.
    void EncodeAside(TFrameEncodeJob& job, const TLzwProgress& progress) const;
    // Gives the frame what EncodeAside made: its progress reported again,
    // its failure raised, its data, table and picture kept.
    void TakeEncode(TFrameEncodeJob& job, bool showReduced);
    // The item's compressed data emptied, so that half-written data never pass for encoded.
    void EmptyEncodedData();
    // Makes the picture, as decoding the frame's data gives it, the bitmap.
    void ShowRows(const TIndexedPicture& picture);

    TGIFImage* FParentImage;
    TFrameBitmap FDecoded;
    // The cache that counts the bitmap, if any, and the frame's place in it.
    std::shared_ptr<TDecodedFrameCache> FCache;
    TDecodedFrameCache::TEntries::iterator FCacheEntry;
    std::int64_t FCachedBytes = 0;
    TGIFItem* FItemData = nullptr;
    TExtensionList FExtensionList;
    TPoint FOrigin;
    bool FRowsInterlaced = false;
    bool FDamaged = false;
    bool FGrayed = false;
    TColor FKeyColor = clNone;
    int FKeyIndex = -1; // the transparent entry as read or given; -1: found by colour
    std::uint16_t FDelay = 0;
    std::uint8_t FUndrawMethod = 0;
    bool FUsesLocalTable = false;
    bool FSharesGlobalTable = false;
    bool HoldsGlobalColours() const;
};

// ---------------------------------------------------------------------------
// Clipboard

// What the image offers to or takes from the clipboard: a bitmap and the
// "GIF Image" block (a 32-bit little-endian byte count, then a GIF stream).
struct TGIFClipboardData {
    std::unique_ptr<TBitmap> Bitmap;    // none when absent
    std::vector<std::uint8_t> GifBlock; // empty when absent
};

// The byte count that starts a "GIF Image" block.
inline constexpr std::size_t GIFBlockPrefixSize = 4;
std::uint32_t ReadGIFBlockSize(TStream& block);
void WriteGIFBlockSize(TStream& block, std::uint32_t size);

// ---------------------------------------------------------------------------
// The image

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;
    const char* ClassName() const override { return "TGIFImage"; }

    // Picture operations.
    void Assign(const TPersistent* source) override;
    void AssignTo(TPersistent* dest) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // True only for an image that refers to the same global data record.
    bool Equals(const TGraphic& other) const override;
    bool Empty() const override;
    // Size of the current frame (not of the logical screen); 0 when empty.
    int Width() const override;
    int Height() const override;
    // Always fail with "Cannot change the Size of a GIF image".
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    // The palette of CurrentBitmap; none without frames.
    const TPaletteEntries* Palette() const override;
    // True when the transparent flag is on and some frame has a transparent colour.
    bool Transparent() const override;
    // Reads from the position to the end, then decodes frame 0.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Persisted picture data: a 32-bit size, then the GIF stream.
    void ReadData(TStream& stream);
    void WriteData(TStream& stream);
    void LoadFromClipboardFormat(const TGIFClipboardData& data);
    // The "GIF Image" format, with the clipboard's bitmap as frame 0's
    // picture when there is one; any other format holds a plain GIF stream.
    void LoadFromClipboardFormat(const std::string& format, const TClipboardContents& clipboard) override;
    void SaveToClipboardFormat(TGIFClipboardData& data);
    // Appends a frame built from a picture and makes it current; returns its index.
    virtual int AddFrame(const TPersistent* picture);

    // The model.
    void InitEmpty();
    void Clear();
    int Count() const { return static_cast<int>(FFrames.size()); }
    TGIFFrame* Frames(int i) const { return FFrames.at(static_cast<std::size_t>(i)).get(); }
    int FrameIndex() const { return FCurrent; }
    void SetFrameIndex(int index);
    int ScreenWidth() const;
    int ScreenHeight() const;
    TColor BackgroundColor() const { return FBackgroundColor; }
    // A new background colour; the entry the file named stays the background
    // one while it holds that colour.
    void SetBackgroundColor(TColor color);
    // The global table entry the background index names when written: the one
    // read while it holds the background colour, else the first of that colour;
    // -1 when there is no background colour or the table lacks it.
    int BackgroundIndex() const;
    bool Looping() const { return FLooping; }
    void SetLooping(bool looping);
    std::uint16_t RepeatCount() const { return FRepeatCount; }
    void SetRepeatCount(std::uint16_t count);
    const TStrings& TrailingComment() const { return FGlobalData->FTrailingLines; }
    // Makes the global data the image's own first, then copies the lines.
    void SetTrailingComment(const TStrings& lines);
    TGIFStandard Standard() const { return FStandard; }
    // When on, a frame's size is taken from its compressed data (over a colour
    // table) without decoding them, for work that never needs the pixels.
    // Off by default: asking a frame's size decodes it, with progress and damage.
    bool SizesFromData() const { return FSizesFromData; }
    void SetSizesFromData(bool on) { FSizesFromData = on; }
    bool Damaged() const;
    TGIFData* GlobalData() const { return FGlobalData; }
    // Decoded bitmaps kept at most, in bytes; past it the least recently
    // used frames keep only their compressed data and decode again when
    // asked. 0 (the default): every decoded bitmap is kept, and frames that
    // together would need more than MaxDecodedBytes are refused on reading.
    std::int64_t DecodedBudget() const { return FCache && FCache->Budget() != Unbudgeted ? FCache->Budget() : 0; }
    void SetDecodedBudget(std::int64_t bytes);
    // Bytes of the decoded bitmaps the budget counts.
    std::int64_t DecodedBytes() const { return FCache ? FCache->Bytes() : 0; }
    // Recomputes the logical screen from the frames (decoding them as needed).
    void UpdateScreenSize();
    // Grows the logical screen to cover a frame of size at origin.
    void GrowScreen(TPoint origin, TPoint size);

    // Frame list and whole-image operations.
    TBitmap& CurrentBitmap();
    void DeleteFrame(int index);
    // Takes a frame out of the list as DeleteFrame does, and gives it to the caller.
    std::unique_ptr<TGIFFrame> ExtractFrame(int index);
    // Puts a frame into the list at index (0 to Count) and makes it current.
    void InsertFrame(int index, std::unique_ptr<TGIFFrame> frame);
    void MoveFrame(int from, int to);
    // For undo: the image's own properties (its global data shared, screen,
    // background, loop, version, current frame), not its frames.
    void AssignProperties(const TGIFImage& source);
    // Decodes every frame, on the shared worker pool, reporting progress and
    // damage frame by frame in order; a cancel drops the frames from the
    // cancelled one on. Under a budget, frames past it are checked and keep
    // only their compressed data.
    void DecodeAll();
    // Encodes every frame that has no compressed data and syncs the extensions;
    // refresh re-decodes frames that were reduced from more than 8 bits.
    void EncodeFrames(bool refresh);
    void EncodeAll() { EncodeFrames(true); }
    void ConvertToGray(bool encode);
    // Whether what a frame shows depends on the frames before it: a frame
    // after the first is smaller than the screen, or has transparent pixels
    // while not every frame is restored to the background.
    bool NeedsCoalescing();
    // Makes every frame a whole picture of the screen as it is shown (the
    // colours, delays, comments and loop kept): frames at 0, 0 of the screen's
    // size, over the global table where it holds their colours, all restored
    // to the background when some have transparent pixels. Frames can then be
    // deleted or moved without changing what the others show.
    void Coalesce();
    // Rewrites the animation with less data, every frame showing exactly the
    // same picture: each frame keeps the rectangle that differs from the
    // screen before it; from level 2 on pixels already shown may become
    // transparent; level 3 also chooses disposals and tables by their size.
    // Identical frames merge with their delays summed. Reports progress and
    // may be cancelled by EAbort, leaving the image as it was; the image
    // stays as it is when the result would not be smaller.
    void Optimize(int level = 3);
    // Puts optimised frames (built from this image) in place of the image's,
    // whatever their size.
    void TakeOptimizedFrames(TOptimizedAnimation& optimized);
    // Relays codec progress to OnProgress with this image as sender.
    void ReportProgress(TProgressStage stage, std::uint8_t percent, const std::string& message);

    // Reading and writing GIF streams.
    void LoadGIF(std::int64_t size, TStream& stream);
    void WriteGIF(TStream& dest, bool withSize);

private:
    friend class TGIFFrame;
    struct TScreenDescriptor;

    // The stream is written in at least this version: GIF87a for any image,
    // GIF89a once something only GIF89a holds is used.
    void RequireStandard(TGIFStandard least);

    // Ends a load: decodes frame 0 when asked, then notifies.
    void FinishLoad(bool decodeFirst);
    // The elements of a stream, in stream order. ReadBlocks reads the frames
    // and extensions up to the trailer and returns the extent of the frames.
    void ReadHeader(TReadOnlyMemoryStream& data);
    TScreenDescriptor ReadScreenDescriptor(TReadOnlyMemoryStream& data);
    void ReadGlobalColorTable(TReadOnlyMemoryStream& data, std::uint8_t backgroundIndex);
    TPoint ReadBlocks(TReadOnlyMemoryStream& data);
    // Reads an image block into a new last frame; decodedBytes sums the
    // pixel memory of the frames so far.
    TGIFFrame& ReadImage(TReadOnlyMemoryStream& data, TExtensionList extensions, std::int64_t& decodedBytes);
    void PutScreenDescriptor(TStream& out, int globalBits);
    // Reads the extensions that start at introducer c; leaves c at the first non-"!" byte.
    TExtensionList GatherExtensions(TReadOnlyMemoryStream& data, std::uint8_t& c);
    std::unique_ptr<TExtension> ReadExtension(TReadOnlyMemoryStream& data);
    void TakeLoopSettings(const TExtension& extension);
    void AddTrailingComments(const TExtensionList& list);
    // Makes FGlobalData a record of this image alone.
    void UniqueGlobalData();
    // Gives a background colour that the global table lacks an entry of its
    // own when the table can grow.
    void AddBackgroundEntry();

    static constexpr std::int64_t Unbudgeted = INT64_MAX;

    TGIFData* FGlobalData = nullptr;
    std::shared_ptr<TDecodedFrameCache> FCache; // none without a budget
    TGIFStandard FStandard = gsUnknown;
    std::vector<std::unique_ptr<TGIFFrame>> FFrames;
    int FCurrent = -1;
    std::uint16_t FScreenWidth = 0;
    std::uint16_t FScreenHeight = 0;
    TColor FBackgroundColor = clNone;
    int FBackgroundIndex = -1; // the background entry as read; -1: found by colour
    bool FLooping = false;
    bool FDamaged = false;
    bool FSizesFromData = false;
    std::uint16_t FRepeatCount = 1;
};

} // namespace vv
