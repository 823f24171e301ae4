/*
 * Reads a GIF held in memory through giflib and copies what giflib reports into plain value
 * structures, and builds minimal one-frame GIF files around raw image data. ReadWithGiflib gives
 * giflib a MemorySource as its UserData and ReadFromMemory as the read callback, then slurps the
 * whole file. It copies screen fields, the global table, file-level comments and each frame's
 * geometry, indices, control values and comments. The helper functions turn giflib's colour maps
 * and extension block arrays into vectors, strings and an optional loop count. The giflib handle
 * is closed before anything is returned, so no result points into giflib memory.
 */
#include "GiflibOracle.h"

#include "platform/core/ByteOrder.h"

#include <gif_lib.h>

#include <cstring>

namespace vv::test {

namespace {

// Points at the caller's vector without owning it; it must outlive the GifFileType, because giflib
// reaches it through UserData on every read.
struct MemorySource {
    // Position is the next byte to hand to giflib and never passes Bytes->size(), so the
    // subtraction in ReadFromMemory cannot wrap.
    const std::vector<std::uint8_t>* Bytes;
    std::size_t Position = 0;
};

// Serves as giflib's read callback: it copies at most count bytes and returns fewer near the end
// and 0 once the buffer is used up, which giflib sees as a short read.
int ReadFromMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    std::size_t available = source->Bytes->size() - source->Position;
    std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(count));
    std::memcpy(buffer, source->Bytes->data() + source->Position, n);
    source->Position += n;
    return static_cast<int>(n);
}

// A null map gives an empty vector, so a frame without a local table ends with empty LocalColors.
std::vector<GiflibColor> ColorsOf(const ColorMapObject* map) {
    std::vector<GiflibColor> colors;
    if (!map) return colors;
    for (int i = 0; i < map->ColorCount; ++i)
        colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return colors;
}

// Comment blocks arrive as one block per sub-block followed by continuation
// blocks; they are joined into one string per comment extension.
std::vector<std::string> CommentsOf(const ExtensionBlock* blocks, int count) {
    std::vector<std::string> comments;
    bool inComment = false;
    // A continuation block is appended only while inComment holds; any other block clears it, so a
    // continuation after an application block is never glued onto a comment.
    for (int i = 0; i < count; ++i) {
        const ExtensionBlock& block = blocks[i];
        std::string bytes(reinterpret_cast<const char*>(block.Bytes), static_cast<std::size_t>(block.ByteCount));
        if (block.Function == COMMENT_EXT_FUNC_CODE) {
            comments.push_back(bytes);
            inComment = true;
        } else if (block.Function == CONTINUE_EXT_FUNC_CODE && inComment) {
            comments.back() += bytes;
        } else {
            inComment = false;
        }
    }
    return comments;
}

// Stops one block short of the end, because the loop data live in the block after the 11-byte
// application header; for data {1, 0, 0} the count read is 0.
std::optional<int> LoopCountOf(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i) {
        if (blocks[i].Function != APPLICATION_EXT_FUNC_CODE || blocks[i].ByteCount != 11) continue;
        if (std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) != 0) continue;
        const ExtensionBlock& data = blocks[i + 1];
        // The sub-block must start with 1 and hold at least two more bytes, which are read as a
        // little-endian 16-bit count.
        if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount >= 3 && data.Bytes[0] == 1)
            return ReadLE16(data.Bytes + 1);
    }
    return std::nullopt;
}

} // namespace

// error may be null; on failure nullopt is returned and error, if given, receives giflib's message
// for the code it reported.
std::optional<GiflibImage> ReadWithGiflib(const std::vector<std::uint8_t>& bytes, std::string* error) {
    MemorySource source{&bytes};
    int code = 0;
    GifFileType* file = DGifOpen(&source, ReadFromMemory, &code);
    if (!file) {
        if (error) *error = GifErrorString(code);
        return std::nullopt;
    }
    // DGifSlurp reads every image and extension into memory; on failure the handle still has to be
    // closed.
    if (DGifSlurp(file) != GIF_OK) {
        if (error) *error = GifErrorString(file->Error);
        DGifCloseFile(file, &code);
        return std::nullopt;
    }
    GiflibImage image;
    // Takes the three characters that follow "GIF" in the header.
    image.Version = std::string(reinterpret_cast<const char*>(bytes.data()) + 3, 3);
    image.ScreenWidth = file->SWidth;
    image.ScreenHeight = file->SHeight;
    image.BackgroundIndex = file->SBackGroundColor;
    image.GlobalColors = ColorsOf(file->SColorMap);
    // Extension blocks held at file level, rather than on a frame, become TrailingComments.
    image.TrailingComments = CommentsOf(file->ExtensionBlocks, file->ExtensionBlockCount);
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& saved = file->SavedImages[i];
        GiflibFrame frame;
        frame.Left = saved.ImageDesc.Left;
        frame.Top = saved.ImageDesc.Top;
        frame.Width = saved.ImageDesc.Width;
        frame.Height = saved.ImageDesc.Height;
        frame.Interlaced = saved.ImageDesc.Interlace;
        frame.LocalColors = ColorsOf(saved.ImageDesc.ColorMap);
        // The product is taken in size_t so large frames do not overflow int; RasterBits holds one
        // index byte per pixel.
        std::size_t size = static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height);
        if (saved.RasterBits) frame.Indices.assign(saved.RasterBits, saved.RasterBits + size);
        GraphicsControlBlock control;
        // HasControl is set only when a graphics control extension is among the frame's own
        // blocks, so it does not rest on this call succeeding alone.
        if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
            for (int e = 0; e < saved.ExtensionBlockCount; ++e)
                frame.HasControl |= saved.ExtensionBlocks[e].Function == GRAPHICS_EXT_FUNC_CODE;
            frame.DelayHundredths = control.DelayTime;
            frame.Disposal = control.DisposalMode;
            frame.TransparentIndex = control.TransparentColor;
        }
        frame.Comments = CommentsOf(saved.ExtensionBlocks, saved.ExtensionBlockCount);
        // Only the first frame with a NETSCAPE2.0 block sets LoopCount; later ones are ignored.
        if (!image.LoopCount) image.LoopCount = LoopCountOf(saved.ExtensionBlocks, saved.ExtensionBlockCount);
        image.Frames.push_back(std::move(frame));
    }
    // The closing error code goes into code and is never checked; every value has already been
    // copied out.
    DGifCloseFile(file, &code);
    return image;
}

// bits ranges from 1 to 8, because the packed byte holds bits - 1 in three bits; for bits 2 the
// byte is 0x91 and the grays are 0, 85, 170, 255.
std::vector<std::uint8_t> WrapImageData(int width, int height, int bits, bool interlaced,
                                        const std::vector<std::uint8_t>& imageData) {
    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    AppendLE16(out, width);
    AppendLE16(out, height);
    out.push_back(static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
    // Background index 0, followed by an aspect ratio byte of 0.
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < (1 << bits); ++i) {
        std::uint8_t gray = static_cast<std::uint8_t>(i * 255 / ((1 << bits) - 1));
        out.insert(out.end(), {gray, gray, gray});
    }
    // One image descriptor at 0, 0 that covers the whole screen; 0x40 sets only the interlace
    // flag, with no local table.
    out.push_back(',');
    AppendLE16(out, 0);
    AppendLE16(out, 0);
    AppendLE16(out, width);
    AppendLE16(out, height);
    out.push_back(interlaced ? 0x40 : 0);
    // imageData is copied as it is, with no check; the ';' trailer closes the file.
    out.insert(out.end(), imageData.begin(), imageData.end());
    out.push_back(';');
    return out;
}

} // namespace vv::test
