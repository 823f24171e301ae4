// The atomic file save declared with the streams.
#include "Streams.h"

#include "Exceptions.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vv {

namespace {

// Every temporary name starts with this prefix, and IsStaleTemporary checks it before it reads the
// rest of the name.
constexpr const char* TemporaryPrefix = ".vavavezo-";
// Bounds the links ResolveSaveTarget follows, so a loop of links fails with ELOOP instead of
// running forever.
constexpr int MaxLinkHops = 40;

// Every failure names the file the caller asked for, not the resolved link target.
[[noreturn]] void FailSave(const std::string& fileName, const char* reason) {
    throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), reason));
}

[[noreturn]] void FailSave(const std::string& fileName, int error) { FailSave(fileName, std::strerror(error)); }

// Folder part of a path: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes a descriptor on every way out.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : FFd(fd) {}
    ~TFileHandle() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }

private:
    // Negative when open or mkstemp failed; nothing is closed then.
    int FFd;
};

// --- where the content goes

struct TSaveTarget {
    std::string Path; // a link's final target
    // Exists and Status are set only for an existing regular file, and Status is the lstat result
    // for that file itself.
    bool Exists = false;
    struct stat Status {};
};

// readlink does not terminate the buffer, so the returned length builds the string. A result that
// fills the whole buffer may be cut short, so it is refused. A relative target is taken from the
// link's own folder: link "/d/l" pointing to "x" gives "/d/x".
std::string ReadLink(const std::string& fileName, const std::string& link) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length < 0) FailSave(fileName, errno);
    if (length == ssize_t(sizeof buffer)) FailSave(fileName, ENAMETOOLONG);
    std::string target(buffer, std::size_t(length));
    return target.starts_with('/') ? target : FolderOf(link) + "/" + target;
}

// Follows links with lstat until it reaches something that is not a link. A missing path ends as a
// new file to create, a regular file ends with its status, and anything else fails.
TSaveTarget ResolveSaveTarget(const std::string& fileName) {
    TSaveTarget target{fileName};
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (::lstat(target.Path.c_str(), &status) != 0) {
            // A new file, perhaps where a dangling link points.
            if (errno == ENOENT) return target;
            FailSave(fileName, errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            if (S_ISDIR(status.st_mode)) FailSave(fileName, EISDIR);
            if (!S_ISREG(status.st_mode)) FailSave(fileName, "Not a regular file");
            target.Exists = true;
            target.Status = status;
            return target;
        }
        // hops counts the links already followed, so once 40 have been followed, meeting another
        // link fails.
        if (hops == MaxLinkHops) FailSave(fileName, ELOOP);
        target.Path = ReadLink(fileName, target.Path);
    }
}

// --- temporaries: ".vavavezo-" host "-" process id "-" random part

std::string HostName() {
    // One byte is held back so that the name stays terminated even when gethostname truncates it.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// For host "h" and pid 42 this gives ".vavavezo-h-42-"; callers append a random number or
// mkstemp's XXXXXX.
std::string TemporaryStem() { return TemporaryPrefix + HostName() + "-" + std::to_string(::getpid()) + "-"; }

// Signal 0 only checks that the process exists; EPERM means it exists under another user, so it
// counts as alive.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A temporary of a save on this host whose process is gone.
bool IsStaleTemporary(const std::string& name) {
    // The name is split from its end: the last dash comes before the random part and the one
    // before it before the pid, so a host with dashes still parses. ".vavavezo-my-host-42-77"
    // gives host "my-host" and pid 42.
    const std::string prefix = TemporaryPrefix;
    if (!name.starts_with(prefix)) return false;
    const auto randomDash = name.rfind('-');
    if (randomDash == std::string::npos || randomDash <= prefix.size()) return false;
    const auto pidDash = name.rfind('-', randomDash - 1);
    if (pidDash == std::string::npos || pidDash < prefix.size() || pidDash + 1 == randomDash) return false;
    if (name.compare(prefix.size(), pidDash - prefix.size(), HostName()) != 0) return false;
    long pid = 0;
    for (std::size_t i = pidDash + 1; i < randomDash; ++i) {
        // A non-digit or an overlong number means the name is not a temporary.
        if (name[i] < '0' || name[i] > '9' || pid > INT_MAX / 10) return false;
        pid = pid * 10 + (name[i] - '0');
    }
    // The process's own pid is excluded, because a save running concurrently in it may still be
    // using its temporary.
    return pid > 0 && pid != ::getpid() && !ProcessAlive(pid_t(pid));
}

// Removes the named temporaries that killed saves of this user left in folder.
void RemoveStaleTemporaries(const std::string& folder) {
    // A folder that cannot be opened only skips the cleanup; the save goes on.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsStaleTemporary(entry->d_name)) continue;
        struct stat status {};
        // Checked without following links: only regular files owned by the effective user are
        // removed.
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::geteuid())
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Reads from offset 0 whatever the file position is; EINTR retries, and an early end of file is
// reported as EIO.
bool ReadAllAt(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Writes from offset 0; a write that makes no progress is reported as ENOSPC, so the caller gets a
// meaningful errno.
bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Writes the content into a fresh temporary and gives it the old file's
// owner (where allowed) and mode, or the usual mode of a new file.
void FillTemporary(const std::string& fileName, int fd, const TSaveTarget& target, const TMemoryStream& content) {
    if (!WriteAllAt(fd, content.Memory(), content.DataSize())) FailSave(fileName, errno);
    // A new file gets 0666 less the umask, as open would give it: umask 022 gives 0644.
    mode_t mode = 0666;
    if (target.Exists) {
        const struct stat& old = target.Status;
        // Only root may give a file away; a member of the group may keep that.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    // The content reaches the disk before any rename makes it visible under the real name.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) FailSave(fileName, errno);
}

// Syncing the folder makes the rename durable; a failure here is ignored because the new file is
// already in place.
void SyncFolder(const std::string& folder) {
    TFileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) ::fsync(dir.Get());
}

// Renames the finished temporary over the target; removes it on failure.
void Install(const std::string& fileName, const std::string& temporary, const TSaveTarget& target) {
    // errno is saved first because unlink may overwrite it.
    if (::rename(temporary.c_str(), target.Path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        FailSave(fileName, error);
    }
    SyncFolder(FolderOf(target.Path));
}

// The content goes into a file without a name, which gets one only when it is
// complete. Returns false when the file system cannot do that.
bool SaveThroughUnnamedTemporary(const std::string& fileName, const TSaveTarget& target, const TMemoryStream& content) {
    const std::string folder = FolderOf(target.Path);
    // The unnamed file is created in the target's own folder, so the later rename stays on one
    // file system; it is 0600 until FillTemporary sets the final mode.
    TFileHandle file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.Valid()) return false;
    FillTemporary(fileName, file.Get(), target, content);
    const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = folder + "/" + TemporaryStem() + std::to_string(random());
        // linkat on the /proc descriptor path, with AT_SYMLINK_FOLLOW, gives the unnamed file a
        // name.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            Install(fileName, temporary, target);
            return true;
        }
        // A name already taken retries with a new random part, up to 100 times; any other error
        // falls back to a named temporary.
        if (errno != EEXIST) return false;
    }
    return false;
}

void SaveThroughNamedTemporary(const std::string& fileName, const TSaveTarget& target, const TMemoryStream& content) {
    std::string temporary = FolderOf(target.Path) + "/" + TemporaryStem() + "XXXXXX";
    // mkstemp replaces the six X's with a unique part and creates and opens the file with mode
    // 0600.
    TFileHandle file(::mkstemp(temporary.data()));
    if (!file.Valid()) FailSave(fileName, errno);
    // A failed fill removes the named temporary before the error propagates.
    try {
        FillTemporary(fileName, file.Get(), target, content);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    Install(fileName, temporary, target);
}

// A rename would split the links: the one file they share is rewritten.
void RewriteInPlace(const std::string& fileName, const TSaveTarget& target, const TMemoryStream& content) {
    // O_NOFOLLOW refuses a link swapped in after ResolveSaveTarget, and fstat rechecks that what
    // opened is a regular file.
    TFileHandle file(::open(target.Path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) FailSave(fileName, errno);
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) FailSave(fileName, errno);
    if (!S_ISREG(status.st_mode)) FailSave(fileName, "Not a regular file");

    // The old bytes are kept in memory so they can be written back if the rewrite fails.
    std::vector<std::uint8_t> old(std::size_t(status.st_size));
    if (!ReadAllAt(file.Get(), old.data(), old.size())) FailSave(fileName, errno);
    const auto size = off_t(content.DataSize());
    // Room is taken before the first byte changes, so a full disk fails early.
    if (size > status.st_size) {
        // posix_fallocate returns its error instead of setting errno; file systems that cannot
        // reserve space carry on without a reservation.
        const int error = ::posix_fallocate(file.Get(), 0, size);
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) FailSave(fileName, error);
    }
    // ftruncate cuts the old bytes past the new end: 100 old bytes and 60 new ones leave 60.
    if (!WriteAllAt(file.Get(), content.Memory(), content.DataSize()) || ::ftruncate(file.Get(), size) != 0 ||
        ::fsync(file.Get()) != 0) {
        // The first error is kept, and restoring the old bytes is best effort.
        const int error = errno;
        if (WriteAllAt(file.Get(), old.data(), old.size())) (void)::ftruncate(file.Get(), off_t(old.size()));
        ::fsync(file.Get());
        FailSave(fileName, error);
    }
}

} // namespace

void SaveToFileAtomically(const std::string& fileName, const std::function<void(TStream&)>& write) {
    TMemoryStream content;
    // The whole content is built before any file is touched, so a write callback that throws
    // leaves the old file as it was.
    write(content);

    const TSaveTarget target = ResolveSaveTarget(fileName);
    // More than one link means other names share this file, and a rename would leave them on the
    // old content.
    if (target.Exists && target.Status.st_nlink > 1) {
        RewriteInPlace(fileName, target, content);
        return;
    }
    RemoveStaleTemporaries(FolderOf(target.Path));
    // The unnamed temporary is tried first; if the file system refuses it or linking fails, a
    // named one is used.
    if (!SaveThroughUnnamedTemporary(fileName, target, content)) SaveThroughNamedTemporary(fileName, target, content);
}

} // namespace vv
