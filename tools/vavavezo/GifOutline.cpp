// The outline follows the codec's reader block by block: everything but the
// image data sub-blocks is copied as it is and read by the codec itself, so
// both agree on every property.
#include "GifOutline.h"

#include "platform/core/Streams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vv::tool {

namespace {

constexpr std::uint8_t ExtensionIntroducer = '!';
constexpr std::uint8_t ImageSeparator = ',';
constexpr std::uint8_t Trailer = ';';

// The file through a buffer that is refilled in place.
class TBufferedFile {
public:
    explicit TBufferedFile(const std::string& fileName) : FFile(fileName, TFileMode::fmOpenRead) {}
    // The next byte, or -1 at the end of the file.
    int Peek() {
        if (FNext == FEnd && !Refill()) return -1;
        return FBuffer[FNext];
    }
    int Get() {
        const int c = Peek();
        if (c >= 0) ++FNext;
        return c;
    }
    // Up to count bytes (fewer at the end of the file); returns how many.
    std::size_t Read(std::uint8_t* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count && (FNext < FEnd || Refill())) {
            const std::size_t n = std::min(count - done, FEnd - FNext);
            std::memcpy(bytes + done, FBuffer.data() + FNext, n);
            FNext += n;
            done += n;
        }
        return done;
    }

private:
    bool Refill() {
        FNext = 0;
        FEnd = FFile.Read(FBuffer.data(), FBuffer.size());
        return FEnd > 0;
    }

    TFileStream FFile;
    std::array<std::uint8_t, 64 * 1024> FBuffer;
    std::size_t FNext = 0, FEnd = 0;
};

class TOutlineReader {
public:
    explicit TOutlineReader(const std::string& fileName) : FFile(fileName) {}

    // The file with the image data replaced.
    std::vector<std::uint8_t> Outline() {
        Copy(6);
        std::uint8_t screen[7] = {};
        Copy(7, screen);
        if (screen[4] & 0x80) Copy(std::size_t(3) << ((screen[4] & 7) + 1));
        int c = CopyByte();
        while (c != 0 && c != Trailer && !AtEnd()) {
            while (c == ExtensionIntroducer) {
                if (!Extension()) return Finish();
                c = AtEnd() ? Trailer : CopyByte();
            }
            if (c != ImageSeparator) break;
            Image();
            if (AtEnd()) break;
            c = CopyByte();
            while (c == 0 && !AtEnd()) c = CopyByte();
        }
        return Finish();
    }

private:
    // Copies up to count bytes (fewer at the end of the file), keeping them in bytes when given.
    void Copy(std::size_t count, std::uint8_t* bytes = nullptr) {
        const std::size_t at = FOut.size();
        FOut.resize(at + count);
        FOut.resize(at + FFile.Read(FOut.data() + at, count));
        if (bytes) std::memcpy(bytes, FOut.data() + at, FOut.size() - at);
    }
    // The next byte, copied; 0 at the end of the file, as the codec reads it.
    int CopyByte() {
        const int c = FFile.Get();
        if (c < 0) return 0;
        FOut.push_back(static_cast<std::uint8_t>(c));
        return c;
    }
    bool AtEnd() { return FFile.Peek() < 0; }
    void SubBlocks() {
        for (;;) {
            const int n = CopyByte();
            if (n > 0) Copy(static_cast<std::size_t>(n));
            if (n == 0 || AtEnd()) return;
        }
    }
    // One extension after its introducer; false for a label the codec refuses.
    bool Extension() {
        switch (CopyByte()) {
        case 0xF9: Copy(6); return true;
        case 0xFE: break;
        case 0x01: Copy(13); break;
        case 0xFF: Copy(12); break;
        default: return false;
        }
        SubBlocks();
        return true;
    }
    // An image block after its separator. The sub-blocks of the data are
    // passed over: a chain becomes its terminator alone (where the file ends
    // after a whole sub-block as well), and a sub-block reaching past the end
    // stays, with what follows it, as it is.
    void Image() {
        std::uint8_t descriptor[9] = {};
        Copy(9, descriptor);
        if (descriptor[8] & 0x80) Copy(std::size_t(3) << ((descriptor[8] & 7) + 1));
        Copy(1);
        if (AtEnd()) return;
        std::uint8_t block[256];
        for (;;) {
            const auto n = static_cast<std::size_t>(FFile.Get());
            const std::size_t read = FFile.Read(block, n);
            if (read < n) {
                FOut.push_back(static_cast<std::uint8_t>(n));
                FOut.insert(FOut.end(), block, block + read);
                return;
            }
            if (n == 0 || AtEnd()) {
                FOut.push_back(0);
                return;
            }
        }
    }
    // Where the codec stops reading, it only asks whether more follows.
    std::vector<std::uint8_t> Finish() {
        CopyByte();
        return std::move(FOut);
    }

    TBufferedFile FFile;
    std::vector<std::uint8_t> FOut;
};

} // namespace

std::unique_ptr<TGIFImage> LoadGifOutline(const std::string& fileName) {
    const std::vector<std::uint8_t> outline = TOutlineReader(fileName).Outline();
    TReadOnlyMemoryStream stream(outline.data(), outline.size());
    auto image = std::make_unique<TGIFImage>();
    image->LoadGIF(stream.Remaining(), stream);
    return image;
}

bool OutlineDamaged(const TGIFFrame& frame) {
    if (frame.Damaged()) return true;
    const TMemoryStream* data = frame.ItemData()->FEncoded.get();
    if (!data || data->DataSize() == 0) return false;
    const std::uint8_t codeSize = data->Memory()[0];
    return codeSize < 2 || codeSize > 9;
}

} // namespace vv::tool
