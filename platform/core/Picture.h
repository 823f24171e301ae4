#pragma once
// TPicture: a container that holds one picture of any registered kind, and the
// registry of picture formats by file extension that loading and the file
// dialogs' filters are built from.
#include "Graphics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vv {

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// One registered picture format.
struct TFileFormat {
    std::string Extension;   // without the dot, lower case
    std::string Description; // shown in file dialog filters
    TGraphicFactory Create;
};

inline constexpr const char* SUnknownExtension = "Unknown picture file extension (.%s)";
inline constexpr const char* SAllFilter = "All";

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Raised with the picture as sender while a picture loads.
    TProgressEvent OnProgress;

    TGraphic* Graphic() const { return FGraphic.get(); }
    bool Empty() const { return !FGraphic || FGraphic->Empty(); }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Creates a picture of the class registered for the file's extension and
    // loads the file into it. An unregistered extension fails with
    // "Unknown picture file extension (.%s)"; on any failure the container
    // keeps what it held before.
    void LoadFromFile(const std::string& fileName);
    // Loads the first of the clipboard's formats, in the clipboard's order,
    // that a picture class is registered for; "Invalid clipboard format"
    // when there is none. On any failure the container keeps what it held.
    void LoadFromClipboard(const TClipboardContents& clipboard);

    // Registers a format. An extension registered again leaves its old place
    // and is appended, so a registration sequence fixes the order it states.
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   TGraphicFactory factory);
    static void UnregisterFileFormat(const std::string& extension);
    // The format registered for an extension (case-insensitive, with or
    // without the dot), or nullptr.
    static const TFileFormat* FindFileFormat(const std::string& extension);
    // Every registered format in registration order.
    static const std::vector<TFileFormat>& FileFormats();

    // Registers the picture class that reads a clipboard format (by name).
    static void RegisterClipboardFormat(const std::string& format, TGraphicFactory factory);
    static bool SupportsClipboardFormat(const std::string& format);

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// A file dialog filter of the formats that accept says yes to (all when
// accept is empty), walking the registry from the last entry to the first:
// "description (*.ext)|*.ext" entries joined by "|", led by
// "All (*.a;*.b)|*.a;*.b" when more than one format qualifies.
std::string GraphicFilter(const std::function<bool(const TGraphic&)>& accept = {});

// The filter of the formats whose pictures are of class T or derive from it.
template <class T> std::string GraphicFilter() {
    return GraphicFilter([](const TGraphic& graphic) { return dynamic_cast<const T*>(&graphic) != nullptr; });
}

} // namespace vv
