/*
 * Implements the streams. TStream builds exact-count reads and writes and the size query on the
 * virtual Read, Write and Seek. The memory stream keeps its bytes in a bulk-memory buffer that
 * grows geometrically and zero-fills gaps. The read-only stream walks a borrowed buffer and
 * refuses writes and resizing. The file stream wraps a POSIX descriptor, retrying interrupted
 * calls; short counts become exceptions only in ReadBuffer and WriteBuffer.
 */
#include "Streams.h"

#include "Exceptions.h"
#include "ParallelRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vv {

namespace {

// Where a seek in memory lands: never before the start, possibly past the end.
std::size_t SeekTarget(std::int64_t offset, TSeekOrigin origin, std::size_t position, std::size_t size) {
    const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                              : origin == TSeekOrigin::soCurrent ? static_cast<std::int64_t>(position)
                                                                 : static_cast<std::int64_t>(size);
    // Negative targets clamp to 0, so Seek(-10, soBeginning) lands at 0; a target past the end is
    // kept.
    return static_cast<std::size_t>(std::max<std::int64_t>(0, base + offset));
}

} // namespace

std::int64_t TStream::Size() {
    // The position is saved before seeking to the end and restored afterwards, so measuring the
    // size leaves it unchanged.
    std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
    std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    // A zero count succeeds without calling Read.
    if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(SWriteError);
}

std::uint8_t TStream::ReadByte() {
    std::uint8_t value;
    ReadBuffer(&value, 1);
    return value;
}

// --- TMemoryStream

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // A position at or past the end, which Seek allows, reads nothing.
    if (FPosition >= FSize) return 0;
    std::size_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData.get() + FPosition, n);
    FPosition += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    std::size_t end = FPosition + count;
    // Growing to at least half as much again plus 4096 bytes keeps reallocations rare: the first
    // 10-byte write into an empty stream reserves 4096 bytes.
    if (end > FCapacity) Reserve(std::max(end, FCapacity + FCapacity / 2 + 4096));
    // After a seek past the end, the bytes between the old size and the position become zeros
    // instead of leftover buffer contents.
    if (FPosition > FSize) std::memset(FData.get() + FSize, 0, FPosition - FSize);
    std::memcpy(FData.get() + FPosition, buffer, count);
    FPosition = end;
    FSize = std::max(FSize, end);
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    FPosition = SeekTarget(offset, origin, FPosition, FSize);
    return static_cast<std::int64_t>(FPosition);
}

void TMemoryStream::SetSize(std::int64_t size) {
    std::size_t newSize = static_cast<std::size_t>(std::max<std::int64_t>(0, size));
    if (newSize > FCapacity) Reserve(newSize);
    // Growing zero-fills the new bytes; shrinking pulls a position beyond the new end back to it.
    if (newSize > FSize) std::memset(FData.get() + FSize, 0, newSize - FSize);
    FSize = newSize;
    FPosition = std::min(FPosition, FSize);
}

void TMemoryStream::SetSizeForOverwrite(std::size_t size) {
    // Unlike SetSize, the added bytes keep whatever the buffer held.
    if (size > FCapacity) Reserve(size);
    FSize = size;
    FPosition = std::min(FPosition, FSize);
}

void TMemoryStream::Clear() {
    FData.reset();
    FSize = FCapacity = FPosition = 0;
}

void TMemoryStream::Reserve(std::size_t capacity) {
    if (capacity <= FCapacity) return;
    std::unique_ptr<std::uint8_t[], TRelease> grown;
    try {
        // Allocation failure is reported as EOutOfMemory; only the FSize bytes in use are copied
        // into the new block.
        grown = {static_cast<std::uint8_t*>(AllocateBulkMemory(capacity)), TRelease{capacity}};
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
    if (FSize) std::memcpy(grown.get(), FData.get(), FSize);
    FData = std::move(grown);
    FCapacity = capacity;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // Copies the whole source from its start, whatever its position, and leaves this stream
    // positioned at 0.
    source.SetPosition(0);
    std::int64_t size = source.Size();
    SetSize(size);
    FPosition = 0;
    source.ReadBuffer(FData.get(), static_cast<std::size_t>(size));
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) const { target.WriteBuffer(FData.get(), FSize); }

// --- TReadOnlyMemoryStream

std::size_t TReadOnlyMemoryStream::Read(void* buffer, std::size_t count) {
    if (FPosition >= FSize) return 0;
    std::size_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData + FPosition, n);
    FPosition += n;
    return n;
}

// Writing nothing makes WriteBuffer fail with its write error.
std::size_t TReadOnlyMemoryStream::Write(const void*, std::size_t) { return 0; }

std::int64_t TReadOnlyMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    FPosition = SeekTarget(offset, origin, FPosition, FSize);
    return static_cast<std::int64_t>(FPosition);
}

void TReadOnlyMemoryStream::SetSize(std::int64_t) { throw EStreamError("Stream is read-only"); }

// --- TFileStream

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    int flags = mode == TFileMode::fmOpenRead ? O_RDONLY
                : mode == TFileMode::fmCreate ? O_RDWR | O_CREAT | O_TRUNC
                                              : O_RDWR;
    // O_CLOEXEC keeps the descriptor out of child processes; the 0666 mode of a created file is
    // further reduced by the process umask.
    FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
    if (FHandle < 0) {
        // The error text is taken at once, before building the message can change errno.
        std::string reason = std::strerror(errno);
        if (mode == TFileMode::fmCreate)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), reason.c_str()));
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), reason.c_str()));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    // A large read of a regular file goes in pieces side by side.
    constexpr std::size_t PiecewiseBytes = std::size_t(4) << 20;
    // Reads of 4 MiB (4 << 20 bytes) or more from a regular file go through ReadAtInPieces at the
    // current offset, and the offset is then set past the bytes read so the position matches a
    // plain read. Pipes, devices and failed queries use the loop below.
    if (count >= PiecewiseBytes) {
        const off_t position = ::lseek(FHandle, 0, SEEK_CUR);
        struct stat info {};
        if (position >= 0 && ::fstat(FHandle, &info) == 0 && S_ISREG(info.st_mode)) {
            const std::size_t read = ReadAtInPieces(FHandle, position, buffer, count);
            ::lseek(FHandle, position + static_cast<off_t>(read), SEEK_SET);
            return read;
        }
    }
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, count - done);
        // An interrupted call is retried; end of file or an error stops the loop, and the short
        // count is left for ReadBuffer to reject.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    // Unlike the memory streams, a failed seek throws, naming the file.
    if (result < 0) throw EStreamError(Format("Seek failed in \"%s\"", FFileName.c_str()));
    return result;
}

void TFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0) throw EWriteError(SWriteError);
}

} // namespace vv
