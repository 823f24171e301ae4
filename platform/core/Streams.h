#pragma once
// Byte streams: an abstract stream with a position, a growable memory stream
// and a file stream, plus the atomic file save every writer goes through.
#include "BulkMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace vv {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many were read.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    std::int64_t Size();
    std::int64_t Remaining() { return Size() - Position(); }

    // Read exactly count bytes or fail with "Stream read error".
    void ReadBuffer(void* buffer, std::size_t count);
    // Write all count bytes or fail with "Stream write error".
    void WriteBuffer(const void* buffer, std::size_t count);
    std::uint8_t ReadByte();
    void WriteByte(std::uint8_t value) { WriteBuffer(&value, 1); }
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;

    // Empties the stream and releases its memory.
    void Clear();
    // Makes room for at least capacity bytes without changing the size.
    void Reserve(std::size_t capacity);
    // Sets the size without zeroing the bytes it adds, for a caller that
    // writes every one of them right away.
    void SetSizeForOverwrite(std::size_t size);
    std::uint8_t* Memory() { return FData.get(); }
    const std::uint8_t* Memory() const { return FData.get(); }
    std::size_t DataSize() const { return FSize; }
    std::size_t DataPosition() const { return FPosition; }

    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& target) const;

private:
    struct TRelease {
        std::size_t Capacity;
        void operator()(std::uint8_t* data) const noexcept { FreeBulkMemory(data, Capacity); }
    };
    std::unique_ptr<std::uint8_t[], TRelease> FData;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
    std::size_t FPosition = 0;
};

// A read-only stream over bytes that someone else owns.
class TReadOnlyMemoryStream : public TStream {
public:
    TReadOnlyMemoryStream(const void* data, std::size_t size)
        : FData(static_cast<const std::uint8_t*>(data)), FSize(size) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;

    const std::uint8_t* Memory() const { return FData; }
    std::size_t DataSize() const { return FSize; }
    std::size_t DataPosition() const { return FPosition; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

class TFileStream : public TStream {
public:
    // Fails with EFOpenError or EFCreateError naming the file and the reason.
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    int FHandle = -1;
};

// Builds the whole file content in memory through write, then puts it in place:
//  - a symbolic link is followed: its target is replaced and the link stays;
//  - anything but a regular file (a folder, a pipe, a device) is refused;
//  - a file is replaced by renaming a finished temporary in the same folder
//    over it, keeping its mode and, where allowed, its owner. The temporary
//    has no name until it is complete where the file system allows that;
//    named temporaries that a killed save left behind are removed;
//  - a file with several hard links is rewritten in place, so that every
//    name sees the new content (the old bytes go back if writing fails).
// Any failure leaves the old file as it was, with EFCreateError naming the file.
void SaveToFileAtomically(const std::string& fileName, const std::function<void(TStream&)>& write);

} // namespace vv
