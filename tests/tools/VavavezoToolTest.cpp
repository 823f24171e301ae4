// The vavavezo tool: its digest, the dump and info listings, help, reading
// without decoding, and failures.
#include "GifTestSupport.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vv::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool RunsUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool RunsUnderSanitizer = true;
#else
constexpr bool RunsUnderSanitizer = false;
#endif
#else
constexpr bool RunsUnderSanitizer = false;
#endif

struct ToolRun {
    int Status = -1;
    std::string Out, Err;
};

class VavavezoTool : public testing::Test {
protected:
    void SetUp() override {
        // Each test process gets its own directory named by its pid, so concurrent test processes
        // do not share files. TearDown removes the directory after every test, so each test starts
        // with an empty one.
        FDir = fs::temp_directory_path() / ("vavavezo-test-" + std::to_string(::getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    // Writes the bytes under name in the test directory, replacing any file already there, and
    // returns the full path to put on the tool's command line.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const fs::path path = FDir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Runs the tool through the shell, after prefix (shell commands that end in "exec ").
    ToolRun Run(const std::string& arguments, const std::string& prefix = "") {
        // Both streams are redirected to files in the test directory and read back after
        // std::system returns. Every run overwrites the same two files, so only the latest run's
        // output is seen.
        const fs::path out = FDir / "out.txt", err = FDir / "err.txt";
        const std::string command =
            prefix + std::string(VV_TOOL) + " " + arguments + " >" + out.string() + " 2>" + err.string();
        ToolRun run;
        const int status = std::system(command.c_str());
        // std::system returns a wait status. A process ended by a signal fails WIFEXITED and maps
        // to -1, so such a run never matches an expected status of 0, 1 or 2.
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = Slurp(out);
        run.Err = Slurp(err);
        return run;
    }

    // Reads a whole file as text. A file that cannot be opened gives an empty string.
    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path FDir;
};

// SHA-256 of a list of pixel indices as lowercase hex, the form the dump command prints after
// "pixels".
std::string Hex(const std::vector<std::uint8_t>& bytes) { return tool::Sha256Hex(bytes.data(), bytes.size()); }

// Checks the digest against fixed expected values for the empty input, two short inputs and a
// million 'a' bytes. The million bytes arrive as 1000 Update calls of 1000 bytes, and since 1000 =
// 15 * 64 + 40, the pieces straddle the 64-byte block boundaries.
TEST(Sha256, KnownDigests) {
    const auto hex = [](const std::string& s) {
        return tool::Sha256Hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    tool::Sha256 million;
    const std::string block(1000, 'a');
    for (int i = 0; i < 1000; ++i) million.Update(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    EXPECT_EQ(million.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A 5 x 4 image with a four-colour global table whose entry 1 is the background white. The
// NETSCAPE2.0 data {1, 3, 0} carry the loop count 3 as a little-endian pair after the sub-block id
// 1. Control(0x09, 10, 2) gives disposal (0x09 >> 2) & 7 = 2, the transparency flag, and
// transparent index 2, whose colour is 1 2 3; its delay of 10 hundredths is dumped as 100. Frame 1
// is interlaced, has a two-colour local table and no control block, so it dumps delay 0, disposal
// 0 and transparent none.
Bytes TwoFrameFixture() {
    return GifBuilder()
        .Screen(5, 4, 2, 1, {{10, 20, 30}, {255, 255, 255}, {1, 2, 3}, {4, 5, 6}})
        .Application("NETSCAPE2.0", {1, 3, 0})
        .Control(0x09, 10, 2)
        .Comment({"hi"})
        .Image(1, 1, 2, 2, PlainLzw({0, 1, 2, 3}, 2))
        .Image(0, 0, 3, 1, PlainLzw({1, 1, 0}, 2), 1, true)
        .Comment({"bye", "now"})
        .Trailer()
        .Data();
}

TEST_F(VavavezoTool, DumpListsTheImageInItsStableShape) {
    const std::string file = Write("two.gif", TwoFrameFixture());
    const ToolRun run = Run("dump " + file);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, "version 89a\n"
                       "screen 5 4\n"
                       "background 255 255 255\n"
                       "loop 3\n"
                       "global-colors 4\n"
                       "trailing-comment-lines 2\n"
                       "frames 2\n"
                       "frame 0 left 1 top 1 width 2 height 2 interlaced 0 delay 100 disposal 2 transparent 1 2 3 "
                       "local-colors 0 damaged 0 pixels " +
                           Hex({0, 1, 2, 3}) +
                           "\n"
                           "frame 1 left 0 top 0 width 3 height 1 interlaced 1 delay 0 disposal 0 transparent none "
                           "local-colors 2 damaged 0 pixels " +
                           Hex({1, 1, 0}) + "\n");

    // --palettes adds a line after each frame: the entry count, then the red, green and blue of
    // every entry. Frame 0 has no local table, so it shows the four global colours.
    const ToolRun palettes = Run("dump --palettes " + file);
    EXPECT_NE(
        palettes.Out.find("pixels " + Hex({0, 1, 2, 3}) + "\npalette 4 10 20 30 255 255 255 1 2 3 4 5 6\nframe 1"),
        std::string::npos);
    EXPECT_NE(palettes.Out.find("pixels " + Hex({1, 1, 0}) + "\npalette 2 255 0 255 254 1 254\n"), std::string::npos);

    // Without the digests the blocks alone give every other item.
    std::string outline;
    // Each line is cut just after "pixels " and given "-" in place of the digest; lines without a
    // digest are kept whole.
    std::istringstream lines(palettes.Out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t digest = line.find("pixels ");
        outline += (digest == std::string::npos ? line : line.substr(0, digest) + "pixels -") + "\n";
    }
    EXPECT_EQ(Run("dump --palettes --no-pixels " + file).Out, outline);
}

TEST_F(VavavezoTool, DumpShowsNoLoopNoBackgroundAndDamage) {
    // A GIF87a file with no trailer and a 4 x 4 frame whose codes give only 10 pixels. The dump
    // prints background none and loop none for it, and the decoded frame is reported damaged.
    Bytes cut = GifBuilder("GIF87a")
                    .Screen(4, 4, 1, 5)
                    .Image(0, 0, 4, 4, PlainLzw(std::vector<std::uint8_t>(10, 1), 2, false))
                    .Data();
    const std::string file = Write("cut.gif", cut);
    const ToolRun run = Run("dump " + file);
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Out.find("version 87a\n"), std::string::npos);
    EXPECT_NE(run.Out.find("background none\nloop none\n"), std::string::npos);
    // The 10 decoded pixels are 1 and the 6 never reached stay 0, so the digest covers the full
    // 16-pixel frame.
    std::vector<std::uint8_t> indices(16, 0);
    std::fill(indices.begin(), indices.begin() + 10, 1);
    EXPECT_NE(run.Out.find("damaged 1 pixels " + Hex(indices)), std::string::npos);
    // Codes that end early show only when the data are decoded.
    EXPECT_NE(Run("dump --no-pixels " + file).Out.find("damaged 0 pixels -\n"), std::string::npos);
}

TEST_F(VavavezoTool, InfoSummarisesTheImage) {
    const std::string file = Write("two.gif", TwoFrameFixture());
    // Reading the blocks only, and decoding every frame, give the same summary.
    for (const char* options : {"", "--decode "}) {
        const ToolRun run = Run("info " + std::string(options) + file);
        EXPECT_EQ(run.Status, 0);
        for (const char* line :
             {"Version: GIF89a\n", "Logical screen: 5 x 4\n", "Global colour table: 4 colours\n",
              "Background: #ffffff\n", "Loop: 3 times\n", "Frames: 2\n",
              "  Frame 0: 2 x 2 at 1,1; delay 100 ms; disposal Restore Background; transparent #010203; "
              "global colour table\n",
              "      hi\n", "; interlaced\n", "Trailing comment:\n  bye\n  now\n"})
            EXPECT_NE(run.Out.find(line), std::string::npos) << options << line;
    }
    // Without --decode the summary does not vouch for the pixels and says so; a clean decode gives
    // a plain "no".
    EXPECT_NE(
        Run("info " + file).Out.find("\nDamaged: none seen in the blocks (pixels not decoded; --decode checks them)\n"),
        std::string::npos);
    EXPECT_NE(Run("info --decode " + file).Out.find("\nDamaged: no\n"), std::string::npos);
}

TEST_F(VavavezoTool, InfoShowsDamageAsFarAsItReads) {
    struct Case {
        const char* what;
        Bytes gif;
        bool seenInBlocks; // else only decoding finds it
    };
    // {2, 9, 0x8C} is a code size of 2, then a sub-block that announces 9 bytes but holds one
    // before the file ends. {12, 1, 0, 0} puts a code size of 12 ahead of a one-byte sub-block and
    // the terminator. The third file is whole in its blocks, so only its codes show the missing
    // rows.
    const Case cases[] = {
        {"data cut inside a sub-block", GifBuilder().Screen(4, 4, 1).Image(0, 0, 4, 4, Bytes{2, 9, 0x8C}).Data(), true},
        {"a code size of 12", GifBuilder().Screen(4, 4, 1).Image(0, 0, 4, 4, Bytes{12, 1, 0, 0}).Trailer().Data(),
         true},
        {"codes that end before the last row",
         GifBuilder().Screen(4, 4, 1).Image(0, 0, 4, 4, PlainLzw(std::vector<std::uint8_t>(10, 1), 2, false)).Data(),
         false},
    };
    // Every case overwrites the same file. With --decode each case must report damage; without it,
    // only cases whose fault lies in the block structure do, and the rest report none seen in the
    // blocks.
    for (const Case& c : cases) {
        const std::string file = Write("damaged.gif", c.gif);
        const ToolRun decoded = Run("info --decode " + file);
        EXPECT_EQ(decoded.Status, 0) << c.what;
        EXPECT_NE(decoded.Out.find("; damaged\nDamaged: yes\n"), std::string::npos) << c.what << decoded.Out;
        const ToolRun blocks = Run("info " + file);
        EXPECT_EQ(blocks.Status, 0) << c.what;
        EXPECT_EQ(blocks.Out.find("; damaged\nDamaged: yes\n") != std::string::npos, c.seenInBlocks)
            << c.what << blocks.Out;
        EXPECT_EQ(blocks.Out.find("\nDamaged: none seen in the blocks") != std::string::npos, !c.seenInBlocks)
            << c.what << blocks.Out;
    }
}

// Two frames of 16000 x 16000 8-bit pixels (244 MiB each when decoded) in a
// file of a few bytes: the commands that need no pixels work in a process
// allowed far less memory, the ones that decode fail there.
TEST_F(VavavezoTool, CommandsThatNeedNoPixelsNeverDecode) {
    if (RunsUnderSanitizer) GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
    GifBuilder huge;
    huge.Screen(16000, 16000, 8);
    for (int i = 0; i < 2; ++i) huge.Image(0, 0, 16000, 16000, PlainLzw({0}, 8));
    const std::string in = Write("huge.gif", huge.Trailer().Data());
    const std::string out = (FDir / "out.gif").string();
    // ulimit -v 131072 caps virtual memory at 131072 KiB = 128 MiB, about half of one 244 MiB
    // frame. exec replaces the shell with the tool, so the limit applies to the tool itself. On
    // failure the command is run a second time just to show its stderr, because the streamed
    // message is built only when the expectation fails.
    const auto limited = [&](const std::string& arguments) { return Run(arguments, "ulimit -v 131072 && exec "); };
    for (const std::string& arguments :
         {"info " + in, "dump --no-pixels " + in, "recode " + in + " " + out,
          "set " + in + " " + out + " --delay 5 --loop 0", "delete " + in + " " + out + " 0",
          "move " + in + " " + out + " 1 0", "reverse " + in + " " + out})
        EXPECT_EQ(limited(arguments).Status, 0) << arguments << ": " << limited(arguments).Err;
    // Each of these needs decoded pixels, so each must end with status 1. A run killed by a signal
    // would give -1 instead.
    for (const std::string& arguments : {"info --decode " + in, "dump " + in, "recode --reencode " + in + " " + out})
        EXPECT_EQ(limited(arguments).Status, 1) << arguments;
}

TEST_F(VavavezoTool, HelpForTheToolAndForEveryCommand) {
    const ToolRun all = Run("--help");
    EXPECT_EQ(all.Status, 0);
    EXPECT_EQ(all.Err, "");
    const char* const commands[] = {"build", "coalesce", "delete", "dump",    "frames", "gray",
                                    "info",  "move",     "recode", "reverse", "set"};
    for (const std::string command : commands) {
        // The general help lists each command on a line starting with two spaces and "vavavezo".
        EXPECT_NE(all.Out.find("\n  vavavezo " + command + " "), std::string::npos) << command;
        for (const char* option : {" --help", " -h"}) {
            const ToolRun help = Run(command + option);
            EXPECT_EQ(help.Status, 0) << command;
            // rfind from position 0 can only match at the start, so this checks that the help
            // begins with the usage line.
            EXPECT_EQ(help.Out.rfind("usage: vavavezo " + command + " ", 0), 0u) << help.Out;
            // A description follows the usage line.
            EXPECT_NE(help.Out.find("\n\n"), std::string::npos) << help.Out;
        }
    }
    // --help is still honoured after positional arguments. An unknown command followed by --help
    // remains a usage error.
    EXPECT_EQ(Run("set in.gif out.gif --help").Status, 0);
    EXPECT_EQ(Run("frobnicate --help").Status, 2);
}

TEST_F(VavavezoTool, FailuresGiveTheMessageAndAStatus) {
    const ToolRun missing = Run("dump " + (FDir / "missing.gif").string());
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("missing.gif"), std::string::npos);
    EXPECT_EQ(missing.Out, "");

    // The signature is valid but the version is not one the reader knows, so info fails with
    // status 1 and names the problem on stderr.
    const ToolRun bad = Run("info " + Write("bad.gif", Bytes{'G', 'I', 'F', '9', '9', 'a', 0, 0}));
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Err.find("Unknown GIF version"), std::string::npos);

    GifBuilder huge;
    // Five 16384 x 16384 frames of one byte per pixel need 5 * 256 MiB = 1280 MiB, over the 1024
    // MiB budget; four frames would need exactly 1024 MiB.
    huge.Screen(16384, 16384, 8);
    for (int i = 0; i < 5; ++i) huge.Image(0, 0, 16384, 16384, PlainLzw({0}, 8));
    const ToolRun budget = Run("dump " + Write("huge.gif", huge.Trailer().Data()));
    EXPECT_EQ(budget.Status, 1);
    EXPECT_NE(budget.Err.find("GIF frames need more than the 1024 MiB allowed for their pixels"), std::string::npos);

    // Usage errors (an unknown command, a missing file argument, no arguments at all) exit 2,
    // apart from the 1 of a failure while working.
    EXPECT_EQ(Run("frobnicate x").Status, 2);
    EXPECT_EQ(Run("dump").Status, 2);
    EXPECT_EQ(Run("").Status, 2);
}

} // namespace
} // namespace vv::test
