// The file save that every writer goes through: whole or not at all, through
// links to their targets, never over special files, keeping mode, owner and
// hard links, and leaving no temporary behind, even when killed.
#include "TempDir.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vv;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void Save(const fs::path& path, const std::string& text) {
    SaveToFileAtomically(path, [&](TStream& s) { s.WriteBuffer(text.data(), text.size()); });
}

struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

struct TempDir : vv::test::TTempDir {

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename());
        return names;
    }
};

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

TEST(AtomicSave, ReplacesTheFileOnlyWhenTheWholeContentWasBuilt) {
    TempDir dir;
    auto file = dir.path / "a.gif";
    WriteFile(file, "old");
    EXPECT_THROW(SaveToFileAtomically(file,
                                      [](TStream& s) {
                                          s.WriteBuffer("new", 3);
                                          throw EAbort();
                                      }),
                 EAbort);
    EXPECT_EQ(ReadFile(file), "old");
    Save(file, "new");
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.gif"});
}

TEST(AtomicSave, AMissingFolderFailsWithAClearMessage) {
    try {
        SaveToFileAtomically("/nonexistent-folder/x.gif", [](TStream& s) { s.WriteByte(1); });
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/x.gif"), std::string::npos);
    }
}

// Saving onto a symbolic link writes its final target; the links stay links.
TEST(AtomicSave, SavesThroughSymbolicLinksToTheirTarget) {
    struct TCase {
        const char* Name;
        const char* Target;                        // where the content must end up, under the folder
        std::function<void(const fs::path&)> Make; // builds "link.gif" (and more) in the folder
    };
    const TCase cases[] = {
        {"absolute link", "real.gif",
         [](const fs::path& d) {
             WriteFile(d / "real.gif", "old");
             fs::create_symlink(d / "real.gif", d / "link.gif");
         }},
        {"relative chain into another folder", "sub/real.gif",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             WriteFile(d / "sub/real.gif", "old");
             fs::create_symlink("real.gif", d / "sub/hop.gif");
             fs::create_symlink("sub/hop.gif", d / "link.gif");
         }},
        {"dangling link", "missing.gif", [](const fs::path& d) { fs::create_symlink("missing.gif", d / "link.gif"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        c.Make(dir.path);
        Save(dir.path / "link.gif", "new");
        EXPECT_TRUE(fs::is_symlink(dir.path / "link.gif"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path / c.Target)));
        EXPECT_EQ(ReadFile(dir.path / c.Target), "new");
        EXPECT_EQ(ReadFile(dir.path / "link.gif"), "new");
    }
}

// A folder, a named pipe or a device node is left alone with a clear message.
TEST(AtomicSave, RefusesWhatIsNotARegularFile) {
    struct TCase {
        const char* Name;
        std::function<bool(const fs::path&)> Make; // false: cannot be made here
        const char* Reason;
        mode_t Type;
    };
    const TCase cases[] = {
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }, "Is a directory", S_IFDIR},
        {"named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "Not a regular file", S_IFIFO},
        {"device node", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, ::makedev(1, 3)) == 0; },
         "Not a regular file", S_IFCHR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const fs::path node = dir.path / "node.gif";
        if (!c.Make(node)) {
            std::cout << "[ NOTE     ] a " << c.Name << " cannot be made here; not checked\n";
            continue;
        }
        fs::create_symlink("node.gif", dir.path / "link.gif");
        for (const char* name : {"node.gif", "link.gif"}) {
            try {
                Save(dir.path / name, "new");
                ADD_FAILURE() << "saved over a " << c.Name;
            } catch (const EFCreateError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Cannot create file \"" + (dir.path / name).string() + "\". " + c.Reason);
            }
            EXPECT_EQ(StatusOf(node).st_mode & S_IFMT, c.Type);
        }
        EXPECT_EQ(dir.Names(), (std::set<std::string>{"link.gif", "node.gif"}));
    }
}

TEST(AtomicSave, KeepsModeAndOwner) {
    TempDir dir;
    const fs::path file = dir.path / "a.gif";
    WriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Only root may give a file away; anyone else keeps their own.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 4322 : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    }
    const ino_t oldInode = StatusOf(file).st_ino;

    Save(file, "new");
    const struct stat status = StatusOf(file);
    EXPECT_NE(status.st_ino, oldInode); // replaced, not rewritten
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(ReadFile(file), "new");
}

// Every name of a file with several hard links sees the new content.
TEST(AtomicSave, KeepsHardLinks) {
    TempDir dir;
    const fs::path first = dir.path / "a.gif";
    const fs::path second = dir.path / "b.gif";
    WriteFile(first, "the old content");
    fs::create_hard_link(first, second);
    for (const std::string text : {"new", "a longer content than the old one"}) {
        Save(first, text);
        EXPECT_EQ(ReadFile(second), text);
        EXPECT_EQ(StatusOf(first).st_ino, StatusOf(second).st_ino);
        EXPECT_EQ(StatusOf(first).st_nlink, 2u);
    }
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.gif", "b.gif"}));
}

// A save killed while it writes keeps the old file and leaves nothing that
// stays: the killed process writes a content larger than it may write.
TEST(AtomicSave, AKilledSaveLeavesNoTemporaryBehind) {
    TempDir dir;
    const fs::path file = dir.path / "a.gif";
    WriteFile(file, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        const rlimit smallFiles{4096, 4096};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &smallFiles);
        Save(file, std::string(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    EXPECT_EQ(ReadFile(file), "old");
    // Where the folder allows files without a name nothing is left at all;
    // elsewhere the next save removes what the killed one left.
    const int probe = ::open(dir.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe >= 0) {
        ::close(probe);
        EXPECT_EQ(dir.Names(), std::set<std::string>{"a.gif"});
    }
    Save(dir.path / "b.gif", "next");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.gif", "b.gif"}));
}

// Only temporaries of this host whose save process is gone are removed.
TEST(AtomicSave, RemovesStaleTemporariesOfEndedSavesOnly) {
    TempDir dir;
    const std::string host = HostName();
    const std::string stale = ".vavavezo-" + host + "-" + std::to_string(EndedProcess()) + "-a1b2c3";
    const std::set<std::string> kept = {
        ".vavavezo-" + host + "-" + std::to_string(::getppid()) + "-d4e5f6", // a running save
        ".vavavezo-another-host-" + std::to_string(EndedProcess()) + "-g7h8i9",
        ".vavavezo-Xy12Zq",
        "notes.txt",
    };
    WriteFile(dir.path / stale, "left by a killed save");
    for (const std::string& name : kept) WriteFile(dir.path / name, "keep");
    Save(dir.path / "a.gif", "new");
    std::set<std::string> expected = kept;
    expected.insert("a.gif");
    EXPECT_EQ(dir.Names(), expected);
}
