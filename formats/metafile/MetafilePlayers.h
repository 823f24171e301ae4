#pragma once
// The two metafile players and what they share: bounds-checked reading of
// record fields, bitmaps stored in records, and the canvas they draw on.
#include "platform/core/ByteOrder.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vv::metafile {

// A view of a record's bytes; fields outside it read as zero.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    std::size_t Size() const { return FSize; }
    std::uint16_t U16(std::size_t at) const { return Fits(at, 2) ? ReadLE16(FData + at) : 0; }
    std::int16_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
    std::uint32_t U32(std::size_t at) const { return Fits(at, 4) ? ReadLE32(FData + at) : 0; }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    float F32(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::uint8_t U8(std::size_t at) const { return Fits(at, 1) ? FData[at] : 0; }
    // The bytes [at, at + count), or nullptr when they are not all inside.
    const std::uint8_t* Range(std::size_t at, std::size_t count) const {
        return Fits(at, count) ? FData + at : nullptr;
    }
    // Text of count bytes (Latin-1) or UTF-16 units, cut at the record's end.
    QString Latin1(std::size_t at, std::size_t count) const;
    QString Utf16(std::size_t at, std::size_t count) const;

private:
    bool Fits(std::size_t at, std::size_t count) const { return at <= FSize && count <= FSize - at; }
    const std::uint8_t* FData;
    std::size_t FSize;
};

// How a bitmap of a record is read: its colours only; 32-bit rows with
// premultiplied alpha in their fourth byte; or a monochrome mask (any other
// depth is refused), opaque white where a bit is 1 and transparent where 0.
enum class DibKind { Colour, PremultipliedAlpha, Mask };

// A device-independent bitmap given as its info header (with colour table
// or masks) and its rows; a null image when it cannot be read.
QImage DibToImage(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits, std::size_t bitsSize,
                  DibKind kind = DibKind::Colour);
// A packed DIB: info header, colour table and rows in one block.
QImage PackedDibToImage(const std::uint8_t* dib, std::size_t size);

// The colours (0x00BBGGRR) a monochrome device bitmap takes for its 0 and 1 bits.
struct ColorRefPair {
    std::uint32_t Foreground, Background;
};
// A device-dependent bitmap (BITMAP16: type, width, height, bytes per row,
// planes, bits per pixel, then the rows top first) of 1, 4 (the standard
// 16 colours), 16, 24 or 32 bits per pixel; a null image when it cannot
// be read or its rows are not all there.
QImage Bitmap16ToImage(const Bytes& bitmap, ColorRefPair mono);

// A transparent canvas of about width x height pixels; frames too large are
// scaled down, and scale tells by how much.
QImage NewCanvas(double width, double height, double& scale);

// Render whole files; both fail with EInvalidGraphic on a file they cannot
// read and skip the records they do not know.
QImage PlayWmf(const std::uint8_t* data, std::size_t size);
QImage PlayEmf(const std::uint8_t* data, std::size_t size);

} // namespace vv::metafile
