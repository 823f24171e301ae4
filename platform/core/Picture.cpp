/*
 * Keeps two process-wide registries, one mapping file extensions and one mapping clipboard format
 * names to factories that create a TGraphic. TPicture picks a factory from one of them, creates
 * the graphic, loads it, and only then replaces FGraphic, so a load that throws leaves the held
 * picture as it was. GraphicFilter turns the file registry into a file-dialog filter string.
 */
#include "Picture.h"

#include "Exceptions.h"

#include <algorithm>
#include <cctype>

namespace vv {

namespace {

// A function-local static is built on first use, so registrations made during other files' static
// initialisation find it already constructed.
std::vector<TFileFormat>& Registry() {
    static std::vector<TFileFormat> formats;
    return formats;
}

std::vector<std::pair<std::string, TGraphicFactory>>& ClipboardRegistry() {
    static std::vector<std::pair<std::string, TGraphicFactory>> formats;
    return formats;
}

const TGraphicFactory* FindClipboardFactory(const std::string& format) {
    for (const auto& [name, factory] : ClipboardRegistry())
        if (name == format) return &factory;
    return nullptr;
}

// Drops one leading dot and lowercases byte by byte, so ".PNG" becomes "png". The unsigned char
// cast keeps std::tolower defined for bytes above 127.
std::string NormalizedExtension(std::string extension) {
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The extension of the file name's last component, without the dot.
std::string ExtensionOf(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a directory: "dir.v1/file" gives "" and "a/b.tar.gz"
    // gives "gz". A trailing dot also gives "", which FindFileFormat rejects.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot + 1);
}

} // namespace

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string extension = ExtensionOf(fileName);
    const TFileFormat* format = FindFileFormat(extension);
    if (!format) throw EInvalidGraphic(Format(SUnknownExtension, extension.c_str()));
    std::unique_ptr<TGraphic> graphic = format->Create();
    // Forwards the inner graphic's progress with that graphic as sender. TPicture's OnProgress is
    // read at each call, not captured.
    graphic->OnProgress = [this](TGraphic& sender, TProgressStage stage, std::uint8_t percent, bool redrawNow,
                                 const TRect& rect, const std::string& message) {
        if (OnProgress) OnProgress(sender, stage, percent, redrawNow, rect, message);
    };
    graphic->LoadFromFile(fileName);
    // Reached only if the load did not throw.
    FGraphic = std::move(graphic);
}

void TPicture::LoadFromClipboard(const TClipboardContents& clipboard) {
    // The clipboard's own order decides, not registration order: the first format that has a
    // factory wins. If its load throws, later formats are not tried.
    for (const auto& [format, bytes] : clipboard.Formats) {
        const TGraphicFactory* factory = FindClipboardFactory(format);
        if (!factory) continue;
        std::unique_ptr<TGraphic> graphic = (*factory)();
        graphic->LoadFromClipboardFormat(format, clipboard);
        FGraphic = std::move(graphic);
        return;
    }
    throw EInvalidGraphic(SInvalidClipboardFormat);
}

void TPicture::RegisterClipboardFormat(const std::string& format, TGraphicFactory factory) {
    // Names are matched exactly, unlike extensions. Re-registering replaces the old factory and
    // moves the entry to the end.
    std::erase_if(ClipboardRegistry(), [&](const auto& entry) { return entry.first == format; });
    ClipboardRegistry().emplace_back(format, std::move(factory));
}

bool TPicture::SupportsClipboardFormat(const std::string& format) { return FindClipboardFactory(format) != nullptr; }

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicFactory factory) {
    // Removing first keeps each normalised extension in the registry once, with the newest factory
    // appended last.
    UnregisterFileFormat(extension);
    Registry().push_back(TFileFormat{NormalizedExtension(extension), description, std::move(factory)});
}

void TPicture::UnregisterFileFormat(const std::string& extension) {
    const std::string key = NormalizedExtension(extension);
    std::erase_if(Registry(), [&](const TFileFormat& format) { return format.Extension == key; });
}

const TFileFormat* TPicture::FindFileFormat(const std::string& extension) {
    const std::string key = NormalizedExtension(extension);
    // An empty extension never matches, even if "" or "." was registered.
    if (key.empty()) return nullptr;
    for (const TFileFormat& format : Registry())
        if (format.Extension == key) return &format;
    return nullptr;
}

const std::vector<TFileFormat>& TPicture::FileFormats() { return Registry(); }

// Builds "Description (*.ext)|*.ext" pairs joined by '|', newest registration first. When accept
// is set, a sample graphic is created for each format and must pass the test; a factory returning
// null skips that format.
std::string GraphicFilter(const std::function<bool(const TGraphic&)>& accept) {
    std::string entries, patterns;
    int count = 0;
    const auto& formats = Registry();
    for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
        if (accept) {
            std::unique_ptr<TGraphic> sample = it->Create();
            if (!sample || !accept(*sample)) continue;
        }
        const std::string pattern = "*." + it->Extension;
        if (count++) {
            entries += '|';
            patterns += ';';
        }
        entries += it->Description + " (" + pattern + ")|" + pattern;
        patterns += pattern;
    }
    // Only with two or more entries is an all-formats entry prepended. For png and bmp it reads
    // SAllFilter " (*.png;*.bmp)|*.png;*.bmp|" before the entries. With no entries the result is
    // empty.
    if (count > 1) return std::string(SAllFilter) + " (" + patterns + ")|" + patterns + '|' + entries;
    return entries;
}

} // namespace vv
