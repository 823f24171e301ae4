#pragma once
// The picture framework's base classes: persistent objects that assign to
// each other, and pictures that load, save, draw and report progress.
#include "Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vv {

class TStream;
class TCanvas;

class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual const char* ClassName() const = 0;
    // Copies source into this object; the default asks the source to assign
    // itself to this, and a missing source fails.
    virtual void Assign(const TPersistent* source);
    // Copies this object into dest; the default fails with "Cannot assign a %s to a %s".
    virtual void AssignTo(TPersistent* dest) const;

protected:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum class TProgressStage : std::uint8_t { psStarting = 0, psRunning = 1, psEnding = 2 };

class TGraphic;
// sender, stage, percentage, redraw now, rectangle, message
using TProgressEvent = std::function<void(TGraphic& sender, TProgressStage stage, std::uint8_t percent, bool redrawNow,
                                          const TRect& rect, const std::string& message)>;
using TNotifyEvent = std::function<void(TGraphic& sender)>;

// One entry of a colour table as a device-independent bitmap stores it.
struct TRGBQuad {
    std::uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
    friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};
using TPaletteEntries = std::vector<TRGBQuad>;

inline TColor QuadToColor(const TRGBQuad& q) { return RGB(q.Red, q.Green, q.Blue); }
inline TRGBQuad ColorToQuad(TColor c) { return TRGBQuad{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// A clipboard's contents as picture classes read them: each format's name
// and bytes, in the clipboard's own order. A bitmap is held as a BMP file
// under ClipboardBitmapFormat.
struct TClipboardContents {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Formats;
    // The bytes of a format, or nullptr when the clipboard lacks it.
    const std::vector<std::uint8_t>* Find(const std::string& format) const;
};

inline constexpr const char* ClipboardBitmapFormat = "image/bmp";
inline constexpr const char* SInvalidClipboardFormat = "Invalid clipboard format";

class TGraphic : public TPersistent {
public:
    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    // The picture's colour table, or nullptr when it has none.
    virtual const TPaletteEntries* Palette() const { return nullptr; }
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool value);
    virtual bool Equals(const TGraphic& other) const;

    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    void LoadFromFile(const std::string& fileName);
    // Writes through a temporary file: a failed save leaves the old file intact.
    void SaveToFile(const std::string& fileName);
    // Loads the picture from one of the clipboard's formats; by default its
    // bytes are read as a file of the picture's kind.
    virtual void LoadFromClipboardFormat(const std::string& format, const TClipboardContents& clipboard);

    // Draws the picture scaled into rect on the canvas.
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

    bool PaletteModified() const { return FPaletteModified; }
    void SetPaletteModified(bool value) { FPaletteModified = value; }

    // Raises OnChange.
    virtual void Changed();
    void Progress(TProgressStage stage, std::uint8_t percent, bool redrawNow, const TRect& rect,
                  const std::string& message);

protected:
    bool FTransparent = false;
    bool FPaletteModified = false;
};

} // namespace vv
