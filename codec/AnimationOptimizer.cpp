// The optimiser plays the input onto one screen (what each frame must show)
// and keeps a second screen of what the optimised frames show so far. A
// frame is written once the next one is known, because its disposal decides
// what the next one has to draw. Screens hold numbers that stand for the
// colours the animation shows, in as few bytes as their count allows (one
// where it shows fewer than 256 colours).
#include "codec/AnimationOptimizer.h"

#include "codec/LzwDecoder.h"
#include "codec/LzwEncoder.h"
#include "codec/ScreenComposition.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace vv {

namespace {

// The minimum LZW code size for pixel values up to highest.
int CodeSizeFor(int highest) { return std::max(2, SmallestBitsFor(highest + 1)); }

// A map from colours to table indices for at most 256 colours, emptied in
// constant time (it is refilled for every trial of every frame).
class TColourIndex {
public:
    void Clear() {
        if (++FGeneration == 0) {
            FStamps.fill(0);
            FGeneration = 1;
        }
        FColours.clear();
    }
    // The index of colour; -1 when absent.
    int Find(std::uint32_t colour) const {
        for (std::uint32_t slot = SlotOf(colour);; slot = (slot + 1) & (Slots - 1)) {
            if (FStamps[slot] != FGeneration) return -1;
            if (FKeys[slot] == colour) return FValues[slot];
        }
    }
    // The index of colour, given the next one when new; -1 when 256 are taken.
    int Add(std::uint32_t colour) { return Put(colour, static_cast<int>(FColours.size())); }
    // Maps colour to index unless it is there already (the first entry of a colour wins).
    int Put(std::uint32_t colour, int index) {
        std::uint32_t slot = SlotOf(colour);
        for (; FStamps[slot] == FGeneration; slot = (slot + 1) & (Slots - 1))
            if (FKeys[slot] == colour) return FValues[slot];
        if (FColours.size() >= 256) return -1;
        FStamps[slot] = FGeneration;
        FKeys[slot] = colour;
        FValues[slot] = static_cast<std::int16_t>(index);
        FColours.push_back(colour);
        return index;
    }
    // The colours in the order they were added.
    const std::vector<std::uint32_t>& Colours() const { return FColours; }

private:
    static constexpr std::uint32_t Slots = 1024;
    static std::uint32_t SlotOf(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 22; }
    std::array<std::uint32_t, Slots> FKeys{};
    std::array<std::uint32_t, Slots> FStamps{};
    std::array<std::int16_t, Slots> FValues{};
    std::uint32_t FGeneration = 1;
    std::vector<std::uint32_t> FColours;
};

TGIFTriple TripleOf(std::uint32_t colour) {
    return TGIFTriple{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// Pads a table to a power of two entries (at least 2), as GIF tables are stored.
void PadTable(TGIFColorMap& map) { map.Count = std::max(2, 1 << SmallestBitsFor(std::max(map.Count, 1))); }

// How often each pixel value occurs in a 1-, 2-, 4- or 8-bit bitmap. Whole
// bytes are counted first, in four interleaved tallies so that runs of one
// value do not wait on one counter, and split into pixel values at the end.
std::array<std::uint64_t, 256> ValueCounts(const TBitmap& bitmap) {
    const int bits = bitmap.BitsPerPixel(), perByte = 8 / bits, mask = (1 << bits) - 1;
    const int width = bitmap.Width(), wholeBytes = width / perByte;
    std::array<std::array<std::uint64_t, 256>, 4> tallies{};
    std::array<std::uint64_t, 256> values{};
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        int i = 0;
        for (; i + 4 <= wholeBytes; i += 4) {
            ++tallies[0][row[i]];
            ++tallies[1][row[i + 1]];
            ++tallies[2][row[i + 2]];
            ++tallies[3][row[i + 3]];
        }
        for (; i < wholeBytes; ++i) ++tallies[0][row[i]];
        for (int x = wholeBytes * perByte; x < width; ++x)
            ++values[static_cast<std::size_t>((row[x / perByte] >> (bits * (perByte - 1 - x % perByte))) & mask)];
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const std::uint64_t count = tallies[0][byte] + tallies[1][byte] + tallies[2][byte] + tallies[3][byte];
        if (count == 0) continue;
        for (int k = 0; k < perByte; ++k) values[(byte >> (bits * k)) & static_cast<std::size_t>(mask)] += count;
    }
    return values;
}

// The colour of each entry of an indexed bitmap's table; entries past the
// table show black.
std::uint32_t EntryColour(const TPaletteEntries& palette, std::size_t index) {
    return index < palette.size() ? QuadToColor(palette[index]) : 0;
}

// The colours the frames show with how often, most used first.
std::vector<std::pair<std::uint32_t, std::uint64_t>> ShownColours(TGIFImage& image) {
    std::unordered_map<std::uint32_t, std::uint64_t> uses;
    for (int i = 0; i < image.Count(); ++i) {
        TGIFFrame& frame = *image.Frames(i);
        const TBitmap& bitmap = frame.DecodedBitmap();
        if (bitmap.BitsPerPixel() > 8) {
            const TColor key = frame.TransparentColor() == clNone ? clNone : ColorToRGB(frame.TransparentColor());
            for (int y = 0; y < bitmap.Height(); ++y)
                for (int x = 0; x < bitmap.Width(); ++x)
                    if (const TColor colour = bitmap.Pixel(x, y); colour != key) ++uses[colour];
            continue;
        }
        const std::array<std::uint64_t, 256> counts = ValueCounts(bitmap);
        const TPaletteEntries& palette = *bitmap.Palette();
        const int key = frame.TransparentIndex();
        for (std::size_t index = 0; index < counts.size(); ++index)
            if (counts[index] > 0 && static_cast<int>(index) != key) uses[EntryColour(palette, index)] += counts[index];
    }
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sorted(uses.begin(), uses.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return sorted;
}

// The table every frame may use: the colours of the whole animation when
// they fit (the input's own table when it holds them all in no more bytes,
// so that frames may keep their data), else the input's own table.
struct TGlobalTable {
    TGIFColorMap Map;
    bool IsInputs = false;
};

TGlobalTable BuildGlobalTable(TGIFImage& image, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& shown) {
    const TGIFColorMap& input = image.GlobalData()->FGlobalColors;
    std::vector<std::uint32_t> colours;
    colours.reserve(shown.size() + 1);
    for (const auto& [colour, uses] : shown) colours.push_back(colour);
    const std::uint32_t background = ColorToRGB(image.BackgroundColor());
    if (image.BackgroundColor() != clNone && std::find(colours.begin(), colours.end(), background) == colours.end())
        colours.push_back(background);
    if (colours.size() > 256 || input.Count > 0) {
        TColourIndex inInput;
        inInput.Clear();
        for (int i = 0; i < input.Count; ++i) inInput.Put(TripleToColor(input.Entries[static_cast<std::size_t>(i)]), i);
        const bool holdsAll = std::all_of(colours.begin(), colours.end(),
                                          [&](std::uint32_t colour) { return inInput.Find(colour) >= 0; });
        if (colours.size() > 256 ||
            (holdsAll && ColorTableBytes(input.Count) <= ColorTableBytes(static_cast<int>(colours.size()))))
            return TGlobalTable{input, true};
    }
    TGlobalTable global;
    for (std::size_t i = 0; i < colours.size(); ++i) global.Map.Entries[i] = TripleOf(colours[i]);
    global.Map.Count = static_cast<int>(colours.size());
    PadTable(global.Map);
    return global;
}

// The colours the frames show numbered from 1 (0 stands where nothing is
// shown), with the entry of each in the global table.
class TColourNumbers {
public:
    TColourNumbers(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& shown, const TGIFColorMap& global) {
        FColours.push_back(Unshown);
        for (const auto& [colour, uses] : shown) {
            FNumbers.emplace(colour, static_cast<std::uint32_t>(FColours.size()));
            FColours.push_back(colour);
        }
        FGlobalIndex.assign(FColours.size(), -1);
        // The first entry of a colour wins.
        for (int i = global.Count - 1; i >= 0; --i)
            if (const std::uint32_t number = Number(TripleToColor(global.Entries[static_cast<std::size_t>(i)]));
                number > 0)
                FGlobalIndex[number] = static_cast<std::int16_t>(i);
    }
    // How many numbers there are, 0 included.
    std::size_t Count() const { return FColours.size(); }
    std::uint32_t Colour(std::uint32_t number) const { return FColours[number]; }
    // The colour's number; 0 for a colour no frame shows.
    std::uint32_t Number(std::uint32_t colour) const {
        const auto found = FNumbers.find(colour);
        return found == FNumbers.end() ? 0 : found->second;
    }
    // The entry of the global table that holds the colour numbered; -1 for none.
    int GlobalIndex(std::uint32_t number) const { return FGlobalIndex[number]; }

private:
    std::vector<std::uint32_t> FColours;
    std::unordered_map<std::uint32_t, std::uint32_t> FNumbers;
    std::vector<std::int16_t> FGlobalIndex;
};

// How many pixels of a frame take each entry of its table.
using TEntryUses = std::array<std::uint64_t, 256>;

// A rectangle grown point by point; empty until the first.
struct TBox {
    int Left = INT_MAX, Top = INT_MAX, Right = INT_MIN, Bottom = INT_MIN;
    bool Empty() const { return Right <= Left; }
    void AddSpan(int left, int right, int y) {
        Left = std::min(Left, left);
        Right = std::max(Right, right);
        Top = std::min(Top, y);
        Bottom = std::max(Bottom, y + 1);
    }
    void Add(const TBox& other) {
        if (!other.Empty())
            AddSpan(other.Left, other.Right, other.Top), AddSpan(other.Left, other.Right, other.Bottom - 1);
    }
    std::int64_t Area() const { return Empty() ? 0 : std::int64_t(Right - Left) * (Bottom - Top); }
    TRect Rect() const { return TRect{Left, Top, Right, Bottom}; }
};

// A part of a row from Left to Right; empty when Right <= Left.
struct TSpan {
    int Left = 0, Right = 0;
    bool Empty() const { return Right <= Left; }
};

// The part of a row from left to right where a and b differ, from the first
// to the last differing pixel.
template <class TPixel> TSpan Differences(const TPixel* a, const TPixel* b, int left, int right) {
    if (left >= right || std::memcmp(a + left, b + left, sizeof(TPixel) * std::size_t(right - left)) == 0)
        return TSpan{};
    int first = left, last = right - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    return TSpan{first, last + 1};
}

// Grows box by the pixels of row y from left to right where a and b differ.
template <class TPixel> void AddDifferences(const TPixel* a, const TPixel* b, int left, int right, int y, TBox& box) {
    const TSpan span = Differences(a, b, left, right);
    if (!span.Empty()) box.AddSpan(span.Left, span.Right, y);
}

// Plays the input frames onto a screen, one after the other.
template <class TPixel> class TInputPlayer {
public:
    TInputPlayer(TGIFImage& image, int width, int height, const TScreenValues<TPixel>& values)
        : FImage(image), FWidth(width), FHeight(height), FValues(values),
          FScreen(std::size_t(width) * std::size_t(height), values.Unshown) {}

    // The screen while frame index is shown; frames come in order.
    const std::vector<TPixel>& Show(int index) {
        if (index > 0) {
            TGIFFrame& previous = *FImage.Frames(index - 1);
            if (previous.UndrawMethod() == umRestoreBackground)
                ClearRect(previous, FWidth, FHeight, FValues.Unshown, FScreen);
            else if (previous.UndrawMethod() == umRestorePrevious)
                CopyIn(FSaved, FSavedArea);
        }
        TGIFFrame& frame = *FImage.Frames(index);
        if (frame.UndrawMethod() == umRestorePrevious) {
            FSavedArea = ScreenArea(frame, FWidth, FHeight);
            CopyOut(FSavedArea, FSaved);
        }
        DrawFrame(frame, FWidth, FHeight, FValues, FScreen);
        return FScreen;
    }
    // Gives the screen's memory back once every frame is shown.
    void Release() {
        std::vector<TPixel>().swap(FScreen);
        std::vector<TPixel>().swap(FSaved);
    }

private:
    void CopyOut(const TRect& area, std::vector<TPixel>& to) const {
        to.clear();
        for (int y = area.Top; y < area.Bottom; ++y) {
            const auto row = FScreen.begin() + static_cast<std::ptrdiff_t>(y) * FWidth;
            to.insert(to.end(), row + area.Left, row + area.Right);
        }
    }
    void CopyIn(const std::vector<TPixel>& from, const TRect& area) {
        auto source = from.begin();
        for (int y = area.Top; y < area.Bottom; ++y, source += area.Width())
            std::copy(source, source + area.Width(),
                      FScreen.begin() + static_cast<std::ptrdiff_t>(y) * FWidth + area.Left);
    }

    TGIFImage& FImage;
    int FWidth, FHeight;
    const TScreenValues<TPixel>& FValues;
    std::vector<TPixel> FScreen;
    std::vector<TPixel> FSaved; // under a frame restored to the previous screen
    TRect FSavedArea;
};

// Plays the LZW encoder's dictionary over a frame's indices to settle the
// pixels that may take either of two indices (a pixel already on the screen
// may be drawn again or left transparent). Where both would continue the
// string being built, or where a new string starts, the pixel takes the
// index from which the strings run on longer. The encoder, given the settled
// indices, then builds the same strings. Growth and clearing of the table
// follow the encoder.
template <class TAlternatives> class TFlexibleIndices {
public:
    // pixels: count indices in coding order; alternatives(p, index): the
    // second index pixel p of that index may take (index when it has no
    // choice). pixels receives the choices.
    void Settle(std::uint8_t* pixels, const TAlternatives& alternatives, std::size_t count, int codeSize) {
        FPixels = pixels;
        FAlternatives = &alternatives;
        FCount = count;
        // The dictionary is held only while a frame is settled.
        FSlots.assign(Slots, 0);
        FGeneration = 0;
        const std::uint32_t clearCode = 1u << codeSize;
        Clear(clearCode);
        std::size_t p = 0;
        while (p < count) {
            std::uint32_t prefix = ChooseStart(p++);
            for (; p < count; ++p) {
                const std::uint32_t code = Continue(prefix, p);
                if (code == NoCode) break;
                prefix = code;
            }
            if (p == count) break;
            // Nothing continues the string: the pixel starts the next one.
            const std::uint32_t pixel = ChooseStart(p);
            Add(prefix, pixel);
            if (FNext - 1 >= FThreshold) {
                if (FNext - 1 >= FMaxCode) {
                    FMaxCode <<= 1;
                    FThreshold = std::min(FMaxCode, LastTableCode);
                } else {
                    // Full: the pixel is written as its own code, the table cleared.
                    Clear(clearCode);
                    ++p;
                }
            }
        }
        std::vector<std::uint64_t>().swap(FSlots);
    }

private:
    static constexpr std::uint32_t NoCode = 0xFFFFFFFFu, LastTableCode = 4094;
    static constexpr int SlotBits = 13;
    static constexpr std::uint32_t Slots = 1u << SlotBits;
    // How far ahead a choice looks.
    static constexpr std::size_t Horizon = 16;

    // The code of prefix followed by pixel p in one of its indices, choosing
    // the index where the string runs on longer; NoCode when neither is known.
    std::uint32_t Continue(std::uint32_t prefix, std::size_t p) {
        const std::uint32_t fixed = Find(prefix, FPixels[p]);
        const std::uint32_t alternative = Alternative(p);
        if (alternative == FPixels[p]) return fixed;
        const std::uint32_t other = Find(prefix, alternative);
        if (other == NoCode) return fixed;
        if (fixed == NoCode || Longer(fixed, other, p + 1) > 0) {
            FPixels[p] = static_cast<std::uint8_t>(alternative);
            return other;
        }
        return fixed;
    }
    std::uint32_t Alternative(std::size_t p) const {
        return static_cast<std::uint32_t>((*FAlternatives)(p, FPixels[p]));
    }
    // The index pixel p takes as the first of a string.
    std::uint32_t ChooseStart(std::size_t p) {
        const std::uint32_t alternative = Alternative(p);
        if (alternative == FPixels[p]) return FPixels[p];
        const int longer = Longer(FPixels[p], alternative, p + 1);
        if (longer > 0 || (longer == 0 && p > 0 && FPixels[p - 1] == alternative))
            FPixels[p] = static_cast<std::uint8_t>(alternative);
        return FPixels[p];
    }
    // Whether the string of code b runs on longer than that of a from pixel p
    // on (positive), shorter (negative) or as far, within the horizon.
    int Longer(std::uint32_t a, std::uint32_t b, std::size_t p) const {
        for (const std::size_t end = std::min(FCount, p + Horizon); p < end; ++p) {
            a = Step(a, p);
            b = Step(b, p);
            if (a == NoCode || b == NoCode) return (a == NoCode) - (b == NoCode);
        }
        return 0;
    }
    // The string of code continued by pixel p, in its own index or else the other.
    std::uint32_t Step(std::uint32_t code, std::size_t p) const {
        const std::uint32_t next = Find(code, FPixels[p]);
        if (next != NoCode) return next;
        const std::uint32_t alternative = Alternative(p);
        return alternative == FPixels[p] ? next : Find(code, alternative);
    }

    void Clear(std::uint32_t clearCode) {
        if (++FGeneration == 0) {
            std::fill(FSlots.begin(), FSlots.end(), 0);
            FGeneration = 1;
        }
        FNext = clearCode + 2;
        FMaxCode = clearCode << 1;
        FThreshold = std::min(FMaxCode, LastTableCode);
    }
    // A slot holds the generation it was filled in, the key (prefix code
    // and pixel, 20 bits) and the code (12 bits).
    static std::uint32_t SlotOf(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - SlotBits); }
    std::uint32_t Find(std::uint32_t prefix, std::uint32_t pixel) const {
        const std::uint32_t key = prefix << 8 | pixel;
        for (std::uint32_t slot = SlotOf(key);; slot = (slot + 1) & (Slots - 1)) {
            const std::uint64_t entry = FSlots[slot];
            if (entry >> 32 != FGeneration) return NoCode;
            if ((static_cast<std::uint32_t>(entry) >> 12) == key) return static_cast<std::uint32_t>(entry) & 0xFFF;
        }
    }
    void Add(std::uint32_t prefix, std::uint32_t pixel) {
        const std::uint32_t key = prefix << 8 | pixel;
        std::uint32_t slot = SlotOf(key);
        while (FSlots[slot] >> 32 == FGeneration) slot = (slot + 1) & (Slots - 1);
        FSlots[slot] = std::uint64_t(FGeneration) << 32 | key << 12 | FNext++;
    }

    std::uint8_t* FPixels = nullptr;
    const TAlternatives* FAlternatives = nullptr;
    std::size_t FCount = 0;
    std::vector<std::uint64_t> FSlots;
    std::uint32_t FGeneration = 0;
    std::uint32_t FNext = 0, FMaxCode = 0, FThreshold = 0;
};

// Puts the rows of an 8-bit DIB (bottom row first, stride bytes apart) top
// row first and next to each other, in the order the encoder takes them.
void ToCodingOrder(std::uint8_t* rows, std::size_t width, std::size_t height, std::size_t stride) {
    for (std::size_t y = 0; y < height / 2; ++y)
        std::swap_ranges(rows + y * stride, rows + (y + 1) * stride, rows + (height - 1 - y) * stride);
    for (std::size_t y = 1; y < height; ++y) std::memmove(rows + y * width, rows + y * stride, width);
}

// The DIB back from the order ToCodingOrder gave it.
void ToDibOrder(std::uint8_t* rows, std::size_t width, std::size_t height, std::size_t stride) {
    for (std::size_t y = height; y-- > 1;) std::memmove(rows + y * stride, rows + y * width, width);
    for (std::size_t y = 0; y < height / 2; ++y)
        std::swap_ranges(rows + y * stride, rows + (y + 1) * stride, rows + (height - 1 - y) * stride);
}

// Which pixels become transparent: only those where nothing is shown; every
// pixel that is already on the screen; or those already on the screen that
// do not continue a run of the colour drawn just before. Flexible: as every
// one already shown, each of which may yet be drawn where that codes shorter.
enum class TKeying { OnlyUnshown, AllUnchanged, Runs, Flexible };

// Rows of pixels inside a screen.
template <class TPixel> struct TRows {
    const TPixel* First;
    std::size_t Stride, Width, Height;
};

// Where a trial's data go: the pieces as the encoder writes them, so that no
// memory is taken beyond what is written, and none at all once the trial
// can no longer be the smallest (it is still counted to its end).
class TTrialData : public TStream {
public:
    // Empties the data; past limit bytes they are only counted.
    void Restart(std::int64_t limit) {
        FPieces.clear();
        FSize = 0;
        FLimit = limit;
    }
    std::int64_t Bytes() const { return FSize; }
    // The data, written whole into stream.
    void CopyTo(TMemoryStream& stream) const {
        stream.Reserve(static_cast<std::size_t>(FSize));
        for (const std::vector<std::uint8_t>& piece : FPieces) stream.WriteBuffer(piece.data(), piece.size());
    }

    std::size_t Write(const void* buffer, std::size_t count) override {
        FSize += static_cast<std::int64_t>(count);
        if (FSize >= FLimit)
            std::vector<std::vector<std::uint8_t>>().swap(FPieces);
        else
            FPieces.emplace_back(static_cast<const std::uint8_t*>(buffer),
                                 static_cast<const std::uint8_t*>(buffer) + count);
        return count;
    }
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FSize; }
    void SetSize(std::int64_t) override { throw EStreamError("Stream write error"); }

private:
    std::vector<std::vector<std::uint8_t>> FPieces;
    std::int64_t FSize = 0, FLimit = 0;
};

// Turns a rectangle of the screen into GIF image data over the global or a
// local table, trying the ways of making pixels transparent that the level
// allows. Its buffers serve every frame.
template <class TPixel> class TFrameCoder {
public:
    TFrameCoder(const TColourNumbers& numbers, const TGIFColorMap& global, TOptimizeLevel level)
        : FNumbers(numbers), FGlobal(global), FLevel(level) {}

    // Encodes the rectangle's pixels (rows stride apart, 0 where nothing is
    // shown) drawn over under (what the screen shows there before, row after
    // row; null where nothing is shown). Returns the bytes of the smallest
    // data found with its local table, if any; INT64_MAX when no table holds
    // the colours.
    std::int64_t Encode(const TPixel* pixels, std::size_t stride, const TPixel* under, int width, int height) {
        FBestSize = INT64_MAX;
        FUnder = under;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        FRows = TRows<TPixel>{pixels, stride, static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
        static constexpr TKeying transparentKeyings[] = {TKeying::AllUnchanged, TKeying::Runs, TKeying::Flexible};
        const int transparentTrials = FLevel == TOptimizeLevel::Rectangles     ? 0
                                      : FLevel == TOptimizeLevel::Transparency ? 1
                                                                               : 3;
        const std::size_t alreadyShown = transparentTrials > 0 ? AlreadyShown() : 0;
        if (alreadyShown > 0) TryTables(transparentKeyings[0]);
        // Drawing every pixel pays only where few are on the screen already.
        if (alreadyShown * 4 < count * 3) TryTables(TKeying::OnlyUnshown);
        for (int k = 1; k < transparentTrials && alreadyShown > 0; ++k) TryTables(transparentKeyings[k]);
        return FBestSize;
    }

    // Gives the frame the smallest data Encode found, with its table and
    // transparent entry. A frame over the global table leaves in uses how
    // many pixels take each entry, else it is left alone.
    void TakeBest(TOptimizedFrame& frame, TEntryUses& uses) const {
        frame.UsesGlobal = FBestGlobal;
        frame.Colors = FBestColors;
        frame.KeyIndex = FBestKey;
        frame.Data = std::make_unique<TMemoryStream>();
        FTrials[FBestSlot].CopyTo(*frame.Data);
        if (FBestGlobal) uses = FBestUses;
    }

    // Gives the buffers' memory back.
    void Release() {
        std::vector<std::uint8_t>().swap(FIndices);
        std::vector<TPixel>().swap(FDrawn);
        for (TTrialData& trial : FTrials) trial.Restart(0);
    }

private:
    TPixel UnderAt(std::size_t i) const { return FUnder ? FUnder[i] : 0; }

    // How many pixels show already what they must.
    std::size_t AlreadyShown() const {
        if (!FUnder) return 0;
        std::size_t shown = 0;
        for (std::size_t y = 0, i = 0; y < FRows.Height; ++y) {
            const TPixel* row = FRows.First + y * FRows.Stride;
            for (std::size_t x = 0; x < FRows.Width; ++x, ++i) shown += row[x] == FUnder[i] && row[x] != 0;
        }
        return shown;
    }

    // Row y as the keying draws it: the number of each pixel drawn in its
    // colour, 0 for those left transparent. run: the pixel drawn last, from
    // one row to the next.
    const TPixel* DrawnRow(std::size_t y, TPixel& run) {
        const TPixel* colours = FRows.First + y * FRows.Stride;
        // Where nothing is shown beneath, only the pixels that show nothing are transparent.
        if (!FUnder || FKeying == TKeying::OnlyUnshown) return colours;
        const TPixel* under = FUnder + y * FRows.Width;
        FDrawn.resize(FRows.Width);
        TPixel* drawn = FDrawn.data();
        if (FKeying == TKeying::Runs) {
            for (std::size_t x = 0; x < FRows.Width; ++x) {
                const TPixel colour = colours[x];
                run = colour == under[x] && colour != run ? TPixel(0) : colour;
                drawn[x] = run;
            }
        } else {
            for (std::size_t x = 0; x < FRows.Width; ++x) drawn[x] = colours[x] == under[x] ? TPixel(0) : colours[x];
        }
        return drawn;
    }

    // Tries the global table and, where it may pay, a local one for the pixels the keying draws.
    void TryTables(TKeying keying) {
        FKeying = keying;
        FLocal.Clear();
        std::array<bool, 256> usedGlobal{};
        bool hasKey = false, fitsGlobal = true, fitsLocal = true;
        TPixel runs = 0;
        // Unlike any pixel, so that the first one is looked at.
        std::int64_t last = -1;
        for (std::size_t y = 0; y < FRows.Height; ++y) {
            const TPixel* row = DrawnRow(y, runs);
            for (std::size_t x = 0; x < FRows.Width; ++x) {
                const TPixel drawn = row[x];
                if (drawn == last) continue;
                last = drawn;
                if (drawn == 0) {
                    hasKey = true;
                    continue;
                }
                fitsLocal = fitsLocal && FLocal.Add(drawn) >= 0;
                const int index = FNumbers.GlobalIndex(drawn);
                if (index < 0)
                    fitsGlobal = false;
                else
                    usedGlobal[static_cast<std::size_t>(index)] = true;
            }
        }
        int globalKey = -1, globalHighest = 1;
        for (int i = 0; i < FGlobal.Count; ++i)
            if (usedGlobal[static_cast<std::size_t>(i)])
                globalHighest = i;
            else if (hasKey && globalKey < 0)
                globalKey = i;
        fitsGlobal = fitsGlobal && (!hasKey || globalKey >= 0);
        const int localCount = static_cast<int>(FLocal.Colours().size()) + (hasKey ? 1 : 0);
        fitsLocal = fitsLocal && localCount <= 256;
        const int width = static_cast<int>(FRows.Width), height = static_cast<int>(FRows.Height);
        const std::int64_t globalSize = fitsGlobal ? TryTable(width, height, true, globalKey) : INT64_MAX;
        // A local table pays only where its shorter codes save more than the
        // table costs (estimated as if every code were shorter by as much).
        const int localBits = CodeSizeFor(localCount - 1) + 1;
        const int globalBits = CodeSizeFor(std::max(globalHighest, globalKey)) + 1;
        const bool localPays =
            localBits < globalBits && globalSize / globalBits * localBits + ColorTableBytes(localCount) < globalSize;
        if (fitsLocal && (!fitsGlobal || (FLevel == TOptimizeLevel::Thorough && localPays)))
            TryTable(width, height, false, hasKey ? static_cast<int>(FLocal.Colours().size()) : -1);
    }

    // The entry of the colour numbered in the global or the local table.
    int IndexOf(bool global, TPixel number) const {
        return global ? FNumbers.GlobalIndex(number) : FLocal.Find(number);
    }

    // The index a transparent pixel (of the key's index) may take instead:
    // that of the colour the screen shows beneath it, which it shows as well.
    struct TUnderIndex {
        const TFrameCoder* Coder;
        bool Global;
        int Key;
        int operator()(std::size_t p, int index) const {
            const TPixel under = Coder->UnderAt(p);
            if (index != Key || under == 0) return index;
            const int alternative = Coder->IndexOf(Global, under);
            return alternative < 0 ? index : alternative;
        }
    };

    // Lets the pixels already on the screen take their colour's index or the
    // key, whichever codes shorter; the rows are settled in coding order.
    void SettleFlexible(bool global, int key, int width, int height, std::size_t stride, int& highest) {
        const std::size_t w = static_cast<std::size_t>(width), count = w * static_cast<std::size_t>(height);
        ToCodingOrder(FIndices.data(), w, static_cast<std::size_t>(height), stride);
        const TUnderIndex alternatives{this, global, key};
        for (std::size_t i = 0; i < count; ++i) highest = std::max(highest, alternatives(i, FIndices[i]));
        FFlexibleIndices.Settle(FIndices.data(), alternatives, count, CodeSizeFor(highest));
        ToDibOrder(FIndices.data(), w, static_cast<std::size_t>(height), stride);
    }

    // Encodes the pixels the keying draws over one table, keeping the result
    // when it is the smallest yet; returns its size.
    std::int64_t TryTable(int width, int height, bool global, int key) {
        const std::size_t stride = static_cast<std::size_t>(DibStride(width, 8));
        FIndices.resize(stride * static_cast<std::size_t>(height)); // every pixel is written below
        int highest = std::max(1, key);
        TPixel runs = 0, lastDrawn = 0;
        std::uint8_t lastIndex = static_cast<std::uint8_t>(key);
        // How many pixels take each index, counted run by run.
        TEntryUses uses{};
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
            std::uint8_t* row = FIndices.data() + (static_cast<std::size_t>(height) - 1 - y) * stride;
            const TPixel* drawnRow = DrawnRow(y, runs);
            std::size_t runStart = 0;
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
                const TPixel drawn = drawnRow[x];
                if (drawn != lastDrawn) {
                    uses[lastIndex] += x - runStart;
                    runStart = x;
                    lastDrawn = drawn;
                    const int index = drawn == 0 ? key : IndexOf(global, drawn);
                    highest = std::max(highest, index);
                    lastIndex = static_cast<std::uint8_t>(index);
                }
                row[x] = lastIndex;
            }
            uses[lastIndex] += static_cast<std::size_t>(width) - runStart;
        }
        const bool settled = FKeying == TKeying::Flexible && key >= 0;
        if (settled) SettleFlexible(global, key, width, height, stride, highest);
        TGIFColorMap colours;
        if (global) {
            colours = FGlobal;
        } else {
            for (std::size_t i = 0; i < FLocal.Colours().size(); ++i)
                colours.Entries[i] = TripleOf(FNumbers.Colour(FLocal.Colours()[i]));
            colours.Count = static_cast<int>(FLocal.Colours().size()) + (key >= 0 ? 1 : 0);
            PadTable(colours);
        }
        const std::int64_t tableBytes = global ? 0 : ColorTableBytes(colours.Count);
        TTrialData& trial = FTrials[static_cast<std::size_t>(1 - FBestSlot)];
        trial.Restart(FBestSize == INT64_MAX ? INT64_MAX : FBestSize - tableBytes);
        EncodeLZW(trial, width, height, 8, false, nullptr, FIndices.data(), CodeSizeFor(highest));
        const std::int64_t size = trial.Bytes() + tableBytes;
        if (size >= FBestSize) return size;
        FBestSize = size;
        FBestSlot = 1 - FBestSlot;
        FBestGlobal = global;
        FBestColors = colours;
        FBestKey = key;
        if (global && settled) {
            uses.fill(0);
            for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
                const std::uint8_t* row = FIndices.data() + y * stride;
                for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) ++uses[row[x]];
            }
        }
        if (global) FBestUses = uses;
        return size;
    }

    const TColourNumbers& FNumbers;
    const TGIFColorMap& FGlobal;
    TOptimizeLevel FLevel;
    TColourIndex FLocal;   // numbers of the local table's colours
    TRows<TPixel> FRows{}; // the rectangle's pixels
    const TPixel* FUnder = nullptr;
    TKeying FKeying = TKeying::OnlyUnshown;
    std::vector<TPixel> FDrawn;         // a row as the keying draws it
    std::vector<std::uint8_t> FIndices; // the trial's, a DIB
    TFlexibleIndices<TUnderIndex> FFlexibleIndices;
    // The best data so far and the trial's, trading places when the trial wins.
    std::array<TTrialData, 2> FTrials;
    int FBestSlot = 0;
    std::int64_t FBestSize = INT64_MAX;
    bool FBestGlobal = false;
    TGIFColorMap FBestColors;
    int FBestKey = -1;
    TEntryUses FBestUses{};
};

// An optimised frame whose disposal waits for the next frame.
template <class TPixel> struct TPendingFrame {
    TRect Bounds;
    std::vector<TPixel> Under; // the screen inside Bounds before the frame, unless
    bool NothingUnder = false; // nothing was shown there
    TPixel UnderAt(std::size_t i) const { return NothingUnder ? 0 : Under[i]; }
    std::uint16_t Delay = 0;
    int Source = 0;
};

template <class TPixel> class TOptimizer {
public:
    TOptimizer(TGIFImage& image, TOptimizeLevel level, const TGlobalTable& global, const TColourNumbers& numbers)
        : FImage(image), FLevel(level), FWidth(image.ScreenWidth()), FHeight(image.ScreenHeight()), FGlobal(global),
          FNumbers(numbers), FValues{[&numbers](std::uint32_t colour) {
                                         return static_cast<TPixel>(numbers.Number(colour));
                                     },
                                     0},
          FInput(image, FWidth, FHeight, FValues), FShown(std::size_t(FWidth) * std::size_t(FHeight), 0),
          FCoder(numbers, global.Map, level) {
        FResult.Global = global.Map;
    }

    std::optional<TOptimizedAnimation> Run(const std::function<void(int percent)>& progress) {
        const int count = FImage.Count();
        for (int i = 0; i < count; ++i) {
            if (progress) progress(i * 100 / count);
            const std::vector<TPixel>& target = FInput.Show(i);
            TGIFFrame& frame = *FImage.Frames(i);
            FindDifferences(target);
            const bool same = std::all_of(FSpans.begin(), FSpans.end(), [](TSpan span) { return span.Empty(); });
            if (i > 0 && MayMerge(frame) && same) {
                FPending.Delay = static_cast<std::uint16_t>(FPending.Delay + frame.Delay());
                continue;
            }
            TRect disposed{};
            if (i > 0) {
                const std::uint8_t disposal = ChooseDisposal(target);
                if (!Emit(disposal)) return std::nullopt;
                Dispose(disposal);
                if (disposal != umLeave) disposed = FPending.Bounds;
            }
            Begin(target, i, disposed);
        }
        const std::uint8_t lastDisposal = FImage.Frames(count - 1)->UndrawMethod();
        if (!Emit(lastDisposal <= umRestorePrevious ? lastDisposal : std::uint8_t(umLeave))) return std::nullopt;
        FInput.Release();
        std::vector<TPixel>().swap(FShown);
        FCoder.Release();
        if (FLevel == TOptimizeLevel::Thorough) RenumberGlobalTable();
        if (progress) progress(100);
        return std::move(FResult);
    }

private:
    TPixel* Row(std::vector<TPixel>& screen, int y) { return screen.data() + static_cast<std::size_t>(y) * FWidth; }

    // Identical frames merge unless a comment or the delay's range keeps them apart.
    bool MayMerge(TGIFFrame& frame) const {
        const TStrings* comment = frame.FindFrameComment();
        return (!comment || comment->Count() == 0) && FPending.Delay + frame.Delay() <= 0xFFFF;
    }

    // Where each row of what is shown differs from target.
    void FindDifferences(const std::vector<TPixel>& target) {
        FSpans.resize(static_cast<std::size_t>(FHeight));
        for (int y = 0; y < FHeight; ++y)
            FSpans[static_cast<std::size_t>(y)] = Differences(FShown.data() + std::size_t(y) * FWidth,
                                                              target.data() + std::size_t(y) * FWidth, 0, FWidth);
    }

    // The frame i as the rectangle where target differs from what is shown;
    // the differences found before still hold outside the rectangle disposed since.
    void Begin(const std::vector<TPixel>& target, int i, const TRect& disposed) {
        TBox box;
        for (int y = 0; y < FHeight; ++y) {
            if (y >= disposed.Top && y < disposed.Bottom) {
                AddDifferences(Row(FShown, y), target.data() + std::size_t(y) * FWidth, 0, FWidth, y, box);
                continue;
            }
            const TSpan span = FSpans[static_cast<std::size_t>(y)];
            if (!span.Empty()) box.AddSpan(span.Left, span.Right, y);
        }
        TRect bounds = box.Empty() ? TRect{0, 0, 1, 1} : box.Rect();
        // The first frame reaches the screen's far corner: the screen written is the frames' extent.
        if (i == 0)
            bounds =
                TRect{box.Empty() ? FWidth - 1 : bounds.Left, box.Empty() ? FHeight - 1 : bounds.Top, FWidth, FHeight};
        FPending.Bounds = bounds;
        FPending.Delay = FImage.Frames(i)->Delay();
        FPending.Source = i;
        FPending.Under.clear();
        // Nothing is shown before the first frame: no copy of it is kept.
        FPending.NothingUnder = i == 0;
        if (!FPending.NothingUnder)
            FPending.Under.reserve(static_cast<std::size_t>(bounds.Width()) *
                                   static_cast<std::size_t>(bounds.Height()));
        for (int y = bounds.Top; y < bounds.Bottom; ++y) {
            TPixel* row = Row(FShown, y);
            if (!FPending.NothingUnder)
                FPending.Under.insert(FPending.Under.end(), row + bounds.Left, row + bounds.Right);
            std::copy(target.begin() + std::ptrdiff_t(y) * FWidth + bounds.Left,
                      target.begin() + std::ptrdiff_t(y) * FWidth + bounds.Right, row + bounds.Left);
        }
    }

    // The disposal of the pending frame that lets the next one show target.
    // Pixels that turn transparent need the frame's rectangle cleared, so it
    // grows over them when they lie outside; otherwise the disposal that
    // leaves the smallest rectangle to draw wins.
    std::uint8_t ChooseDisposal(const std::vector<TPixel>& target) {
        const TRect r = FPending.Bounds;
        TBox outside, blocked;
        for (int y = 0; y < FHeight; ++y) {
            const TSpan span = FSpans[static_cast<std::size_t>(y)];
            if (span.Empty()) continue;
            const TPixel* shown = Row(FShown, y);
            const TPixel* wanted = target.data() + std::size_t(y) * FWidth;
            const bool crosses = y >= r.Top && y < r.Bottom;
            TBox row;
            if (crosses) {
                AddDifferences(shown, wanted, span.Left, std::min(span.Right, r.Left), y, row);
                AddDifferences(shown, wanted, std::max(span.Left, r.Right), span.Right, y, row);
            } else {
                row.AddSpan(span.Left, span.Right, y);
            }
            if (row.Empty()) continue;
            outside.Add(row);
            for (int x = row.Left; x < row.Right; ++x)
                if (wanted[x] == 0 && shown[x] != 0 && (!crosses || x < r.Left || x >= r.Right))
                    blocked.AddSpan(x, x + 1, y);
        }
        if (!blocked.Empty()) {
            GrowPending(blocked);
            return umRestoreBackground;
        }
        std::uint8_t best = umUndefined;
        std::int64_t bestArea = INT64_MAX;
        const std::uint8_t order[] = {umLeave, umRestoreBackground, umRestorePrevious};
        for (const std::uint8_t disposal : order) {
            if (disposal == umRestorePrevious && FLevel != TOptimizeLevel::Thorough) break;
            TBox inside = outside;
            if (!InsideDifferences(disposal, target, inside)) continue;
            if (FLevel != TOptimizeLevel::Thorough) return disposal;
            if (inside.Area() < bestArea) best = disposal, bestArea = inside.Area();
        }
        return best;
    }

    // The screen before the next frame inside the pending rectangle under a disposal.
    TPixel Base(std::uint8_t disposal, std::size_t i, TPixel shown) const {
        return disposal == umRestoreBackground ? 0 : disposal == umRestorePrevious ? FPending.UnderAt(i) : shown;
    }

    // Grows box by where target differs inside the pending rectangle after
    // the disposal; false when a pixel would have to turn transparent.
    bool InsideDifferences(std::uint8_t disposal, const std::vector<TPixel>& target, TBox& box) const {
        const TRect r = FPending.Bounds;
        std::size_t i = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            const TPixel* shown = FShown.data() + std::size_t(y) * FWidth;
            const TPixel* wanted = target.data() + std::size_t(y) * FWidth;
            for (int x = r.Left; x < r.Right; ++x, ++i) {
                const TPixel base = Base(disposal, i, shown[x]);
                if (base == wanted[x]) continue;
                if (wanted[x] == 0) return false;
                box.AddSpan(x, x + 1, y);
            }
        }
        return true;
    }

    // Widens the pending frame over more of the screen, which it draws as it is.
    void GrowPending(const TBox& more) {
        TBox grown;
        grown.AddSpan(FPending.Bounds.Left, FPending.Bounds.Right, FPending.Bounds.Top);
        grown.AddSpan(FPending.Bounds.Left, FPending.Bounds.Right, FPending.Bounds.Bottom - 1);
        grown.Add(more);
        const TRect old = FPending.Bounds, bounds = grown.Rect();
        std::vector<TPixel> under;
        under.reserve(static_cast<std::size_t>(bounds.Width()) * static_cast<std::size_t>(bounds.Height()));
        for (int y = bounds.Top; y < bounds.Bottom; ++y)
            for (int x = bounds.Left; x < bounds.Right; ++x) {
                const bool inOld = x >= old.Left && x < old.Right && y >= old.Top && y < old.Bottom;
                under.push_back(inOld ? FPending.UnderAt(std::size_t(y - old.Top) * std::size_t(old.Width()) +
                                                         std::size_t(x - old.Left))
                                      : Row(FShown, y)[x]);
            }
        FPending.Bounds = bounds;
        FPending.Under = std::move(under);
        FPending.NothingUnder = false;
    }

    bool Emit(std::uint8_t disposal) {
        const TRect r = FPending.Bounds;
        TOptimizedFrame frame;
        frame.Bounds = r;
        frame.Disposal = disposal;
        frame.Delay = FPending.Delay;
        frame.Source = FPending.Source;
        FEntryUses.emplace_back();
        const std::int64_t size =
            FCoder.Encode(Row(FShown, r.Top) + r.Left, static_cast<std::size_t>(FWidth),
                          FPending.NothingUnder ? nullptr : FPending.Under.data(), r.Width(), r.Height());
        TGIFFrame& source = *FImage.Frames(FPending.Source);
        if (SourceFits(source) && SourceBytes(source) <= size)
            KeepSource(source, frame, FEntryUses.back());
        else if (size == INT64_MAX)
            return false;
        else
            FCoder.TakeBest(frame, FEntryUses.back());
        FResult.Frames.push_back(std::move(frame));
        return true;
    }

    // Whether the pending frame may be the input frame it shows as it is:
    // the same rectangle, no pixel transparent, a table the output has too.
    bool SourceFits(TGIFFrame& source) const {
        const TGIFItem& item = *source.ItemData();
        if (!item.IsEncoded() || source.Damaged() || source.RowsInterlaced()) return false;
        if (source.UsesLocalTable() ? item.FColors.Count == 0 : !FGlobal.IsInputs) return false;
        const TPoint origin = source.Origin();
        if (TRect{origin.X, origin.Y, origin.X + source.Width(), origin.Y + source.Height()} != FPending.Bounds)
            return false;
        const TBitmap& bitmap = source.DecodedBitmap();
        const int key = source.TransparentIndex();
        return bitmap.BitsPerPixel() <= 8 && (key < 0 || key > 255 || ValueCounts(bitmap)[std::size_t(key)] == 0);
    }
    static std::int64_t SourceBytes(TGIFFrame& source) {
        const TGIFItem& item = *source.ItemData();
        return static_cast<std::int64_t>(item.FEncoded->DataSize()) +
               (source.UsesLocalTable() ? ColorTableBytes(item.FColors.Count) : 0);
    }
    void KeepSource(TGIFFrame& source, TOptimizedFrame& frame, TEntryUses& uses) const {
        const TGIFItem& item = *source.ItemData();
        frame.SourceData = item.FEncoded.get();
        frame.UsesGlobal = !source.UsesLocalTable();
        frame.Colors = frame.UsesGlobal ? FGlobal.Map : item.FColors;
        frame.KeyIndex = -1;
        if (frame.UsesGlobal) uses = ValueCounts(source.DecodedBitmap());
    }

    // How a frame over the global table is renumbered: the index each of its
    // values becomes, its transparent entry and its minimum code size.
    struct TRenumbering {
        std::array<std::uint8_t, 256> To;
        int Key = -1;
        int CodeSize = 2;
    };
    TRenumbering RenumberingOf(std::size_t f, const std::array<std::uint8_t, 256>& renumbered) const {
        const TOptimizedFrame& frame = FResult.Frames[f];
        const int count = FResult.Global.Count;
        // The transparent entry becomes the first one the frame leaves unused.
        std::array<bool, 256> used{};
        for (int i = 0; i < count; ++i)
            if (FEntryUses[f][static_cast<std::size_t>(i)] > 0 && i != frame.KeyIndex)
                used[renumbered[static_cast<std::size_t>(i)]] = true;
        int key = -1, highest = 1;
        for (int i = 0; i < count; ++i)
            if (used[static_cast<std::size_t>(i)])
                highest = i;
            else if (frame.KeyIndex >= 0 && key < 0)
                key = i;
        TRenumbering renumbering{renumbered, key, CodeSizeFor(std::max(highest, key))};
        if (frame.KeyIndex >= 0)
            renumbering.To[static_cast<std::size_t>(frame.KeyIndex)] = static_cast<std::uint8_t>(key);
        return renumbering;
    }

    // The frame's data over the renumbered table.
    std::unique_ptr<TMemoryStream> Renumbered(const TOptimizedFrame& frame, const TRenumbering& renumbering) {
        // The frame's indices come back from its data: keeping them all would double the memory.
        const int width = frame.Bounds.Width(), height = frame.Bounds.Height();
        FIndices.resize(static_cast<std::size_t>(DibStride(width, 8)) * static_cast<std::size_t>(height));
        TMemoryStream& data = frame.SourceData ? *frame.SourceData : *frame.Data;
        data.SetPosition(0);
        DecodeLZW(data, width, height, 8, false, nullptr, FIndices.data(), false);
        data.SetPosition(0);
        for (std::uint8_t& index : FIndices) index = renumbering.To[index];
        auto renumbered = std::make_unique<TMemoryStream>();
        EncodeLZW(*renumbered, width, height, 8, false, nullptr, FIndices.data(), renumbering.CodeSize);
        return renumbered;
    }

    // Renumbers the global table so that the colours drawn by the most
    // frames come first: the small frames then take shorter codes. The frames
    // over it are encoded again, and kept so only when that is smaller.
    void RenumberGlobalTable() {
        const int count = FResult.Global.Count;
        std::array<std::int64_t, 256> frames{}, pixels{};
        for (std::size_t f = 0; f < FResult.Frames.size(); ++f) {
            const TOptimizedFrame& frame = FResult.Frames[f];
            if (!frame.UsesGlobal) continue;
            TEntryUses here = FEntryUses[f];
            if (frame.KeyIndex >= 0) here[static_cast<std::size_t>(frame.KeyIndex)] = 0;
            for (int i = 0; i < count; ++i)
                if (here[static_cast<std::size_t>(i)] > 0)
                    ++frames[static_cast<std::size_t>(i)],
                        pixels[static_cast<std::size_t>(i)] += here[static_cast<std::size_t>(i)];
        }
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
            return frames[ua] != frames[ub] ? frames[ua] > frames[ub] : pixels[ua] > pixels[ub];
        });
        std::array<std::uint8_t, 256> renumbered{};
        TGIFColorMap table = FResult.Global;
        for (int n = 0; n < count; ++n) {
            renumbered[static_cast<std::size_t>(order[static_cast<std::size_t>(n)])] = static_cast<std::uint8_t>(n);
            table.Entries[static_cast<std::size_t>(n)] =
                FResult.Global.Entries[static_cast<std::size_t>(order[static_cast<std::size_t>(n)])];
        }
        // Renumbering changes no string of the LZW data: the size of data
        // this optimiser encoded changes only with the minimum code size.
        // Those frames, and the input's data kept, are encoded again at once
        // (the latter only measured); the others when the table is kept.
        std::int64_t saved = 0;
        std::vector<std::unique_ptr<TMemoryStream>> data(FResult.Frames.size());
        for (std::size_t f = 0; f < FResult.Frames.size(); ++f) {
            const TOptimizedFrame& frame = FResult.Frames[f];
            if (!frame.UsesGlobal) continue;
            const TRenumbering renumbering = RenumberingOf(f, renumbered);
            if (!frame.SourceData && frame.Data->Memory()[0] == renumbering.CodeSize) continue;
            std::unique_ptr<TMemoryStream> encoded = Renumbered(frame, renumbering);
            saved +=
                static_cast<std::int64_t>(frame.Bytes().DataSize()) - static_cast<std::int64_t>(encoded->DataSize());
            if (!frame.SourceData) data[f] = std::move(encoded);
        }
        if (saved <= 0) return;
        for (std::size_t f = 0; f < FResult.Frames.size(); ++f) {
            TOptimizedFrame& frame = FResult.Frames[f];
            if (!frame.UsesGlobal) continue;
            const TRenumbering renumbering = RenumberingOf(f, renumbered);
            frame.Data = data[f] ? std::move(data[f]) : Renumbered(frame, renumbering);
            frame.SourceData = nullptr;
            frame.KeyIndex = renumbering.Key;
            frame.Colors = table;
        }
        FResult.Global = table;
    }

    void Dispose(std::uint8_t disposal) {
        if (disposal == umLeave) return;
        const TRect r = FPending.Bounds;
        std::size_t i = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            TPixel* row = Row(FShown, y);
            for (int x = r.Left; x < r.Right; ++x, ++i) row[x] = Base(disposal, i, row[x]);
        }
    }

    TGIFImage& FImage;
    TOptimizeLevel FLevel;
    int FWidth, FHeight;
    const TGlobalTable& FGlobal;
    const TColourNumbers& FNumbers;
    TScreenValues<TPixel> FValues;
    TInputPlayer<TPixel> FInput;
    std::vector<TPixel> FShown; // what the optimised frames show so far
    TFrameCoder<TPixel> FCoder;
    TPendingFrame<TPixel> FPending;
    std::vector<TSpan> FSpans; // per row, where what is shown differs from the next frame
    TOptimizedAnimation FResult;
    std::vector<TEntryUses> FEntryUses; // per frame over the global table
    std::vector<std::uint8_t> FIndices;
};

} // namespace

std::int64_t ColorTableBytes(int count) { return 3 << SmallestBitsFor(std::max(count, 2)); }

std::int64_t StoredBytes(const TOptimizedAnimation& animation) {
    std::int64_t bytes = animation.Global.Count > 0 ? ColorTableBytes(animation.Global.Count) : 0;
    for (const TOptimizedFrame& frame : animation.Frames)
        bytes += FrameOverheadBytes + static_cast<std::int64_t>(frame.Bytes().DataSize()) +
                 (frame.UsesGlobal ? 0 : ColorTableBytes(frame.Colors.Count));
    return bytes;
}

std::optional<TOptimizedAnimation> OptimizeFrames(TGIFImage& image, TOptimizeLevel level,
                                                  const std::function<void(int percent)>& progress) {
    if (image.Count() == 0 || image.ScreenWidth() == 0 || image.ScreenHeight() == 0) return std::nullopt;
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> shown = ShownColours(image);
    const TGlobalTable global = BuildGlobalTable(image, shown);
    const TColourNumbers numbers(shown, global.Map);
    // On the heap: the optimiser's tables are large for a stack.
    const auto run = [&](auto pixel) {
        using TPixel = decltype(pixel);
        return std::make_unique<TOptimizer<TPixel>>(image, level, global, numbers)->Run(progress);
    };
    if (numbers.Count() <= 0x100) return run(std::uint8_t{});
    if (numbers.Count() <= 0x10000) return run(std::uint16_t{});
    return run(std::uint32_t{});
}

} // namespace vv
