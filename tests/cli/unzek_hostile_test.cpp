// unzek against what DOS never had: links in the output folder, archives that claim far more
// than they hold, archives given as pipes, and imploded entries whose rule a bad code gives
// away. Run as a user runs it, with real links and FIFOs in a temp folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/fifo_writer.h"
#include "support/implode_stream.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;

bool IsLinkOnDisk(const TempDir& dir, const std::string& name) {
    struct stat info {};
    return lstat(dir.PathOf(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsRegularOnDisk(const TempDir& dir, const std::string& name) {
    struct stat info {};
    return lstat(dir.PathOf(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The last component of an output file is never followed. A link under the entry's name,
// dangling or not, is an existing file: on yes the link itself is replaced by a regular
// file, on no nothing changes. The output folder itself is the user's and is followed.
TEST(UnzekHostile, ALinkInTheOutputFolderIsReplacedNeverWrittenThrough) {
    struct LinkCase {
        const char* what;
        std::string linkTarget;  // what out/evil.txt points to
        std::string key;
    };
    const LinkCase cases[] = {
        {"a dangling link, answered y", "../outside/new.txt", "y\n"},
        {"a dangling link, answered n", "../outside/new.txt", "n\n"},
        {"a link to a file outside, answered y", "../outside/victim.txt", "y\n"},
        {"a link to a file outside, answered n", "../outside/victim.txt", "n\n"},
        {"a link to a folder outside, answered y", "../outside", "Y\n"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("ARC.ZEK", ArchiveBuilder().Stored("EVIL.TXT", "payload").Bytes());
        dir.Write("outside/victim.txt", "victim");
        dir.MakeDir("out");
        ASSERT_EQ(symlink(c.linkTarget.c_str(), dir.PathOf("out/evil.txt").c_str()), 0);
        RunResult run = RunProgram(unzekPath, {"ARC.ZEK", "out"}, c.key, dir.Path());
        std::string question = "WARNING: out\\EVIL.TXT already exists.  Overwrite (Y/N)? ";
        bool yes = c.key[0] == 'y' || c.key[0] == 'Y';
        EXPECT_EQ(run.output, unzekBanner + question + c.key[0] + "\r\n" +
                                  (yes ? "Extracting: out\\EVIL.TXT ... done\r\n" : ""));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        if (yes) {
            EXPECT_TRUE(IsRegularOnDisk(dir, "out/evil.txt"));
            EXPECT_EQ(dir.Read("out/evil.txt"), "payload");
        } else {
            EXPECT_TRUE(IsLinkOnDisk(dir, "out/evil.txt"));
        }
        EXPECT_FALSE(dir.Exists("outside/new.txt"));
        EXPECT_EQ(dir.Read("outside/victim.txt"), "victim");
    }
}

TEST(UnzekHostile, TheOutputFolderAndFoldersOnTheWayAreFollowed) {
    TempDir dir;
    dir.MakeDir("real/SUB");
    ASSERT_EQ(symlink("real", dir.PathOf("out").c_str()), 0);
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "a").Stored("SUB/B.TXT", "b").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK", "out"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: out\\A.TXT ... done\r\n" +
                              "Extracting: out\\SUB/B.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("real/A.TXT"), "a");
    EXPECT_EQ(dir.Read("real/SUB/B.TXT"), "b");
}

// Sizes that the data do not back: the entry ends where its data end, whatever the header
// claims, and the short entry is reported on standard error with exit code 1.
TEST(UnzekHostile, OutputEndsWhereTheDataEnd) {
    // A reduced entry: 256 empty follower sets, then 1000 plain bytes "0123456789..." of 8
    // bits each (an empty set needs no flag bit).
    BitWriter reduced;
    for (int set = 0; set < 256; ++set) {
        reduced.Put(0, 6);
    }
    std::string digits;
    for (int i = 0; i < 1000; ++i) {
        digits.push_back(static_cast<char>('0' + i % 10));
        reduced.Put(static_cast<uint8_t>(digits.back()), 8);
    }
    EntrySpec reducedSpec = EntryOf("R.TXT", 5, 0, reduced.Bytes(), digits);
    reducedSpec.uncompressedSize = INT32_MAX;
    EntrySpec storedSpec = EntryOf("S.TXT", 0, 0, "hello", "hello");
    storedSpec.compressedSize = INT32_MAX;
    storedSpec.uncompressedSize = INT32_MAX;
    EntrySpec emptySpec = EntryOf("E.TXT", 5, 0, "", "");
    emptySpec.compressedSize = INT32_MAX;
    emptySpec.uncompressedSize = INT32_MAX;
    struct BoundCase {
        const char* what;
        std::string archive;
        std::string expected;  // after the banner
        std::string errors;
        std::map<std::string, std::string> files;
    };
    const BoundCase cases[] = {
        {"a stored entry that claims 2^31 - 1 bytes in an archive of 40; its CRC matches",
         ArchiveBuilder().Entry(storedSpec).WithoutCentralDirectory().Bytes(),
         "Extracting: S.TXT ... done\r\n",
         "unzek: S.TXT: not intact: the archive ends inside its compressed data\n",
         {{"S.TXT", "hello"}}},
        {"a reduced entry of 1 KB whose size is raised to 2^31 - 1",
         ArchiveBuilder().Entry(reducedSpec).Bytes(),
         "Extracting: R.TXT ... done\r\n",
         "unzek: R.TXT: not intact: its data end after 1000 of its 2147483647 bytes\n",
         {{"R.TXT", digits}}},
        {"a method-5 header with no data at all",
         ArchiveBuilder().Entry(emptySpec).WithoutCentralDirectory().Bytes(),
         "Extracting: E.TXT ... done\r\n",
         "unzek: E.TXT: not intact: the archive ends inside its compressed data\n",
         {{"E.TXT", ""}}},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("ARC.ZEK", c.archive);
        RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + c.expected);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, 1);
        for (const auto& [name, content] : c.files) {
            EXPECT_EQ(dir.Read(name), content) << name;
        }
    }
}

// A pipe cannot seek: entries that are passed over are read and dropped, and the walk goes
// on. An entry that would need a second reading is reported as a CRC failure as usual, with
// a line on standard error; a bad code that a second reading might have explained stops the
// program as always.
TEST(UnzekHostile, AnArchiveGivenAsAPipeIsReadForwardOnly) {
    struct PipeCase {
        const char* what;
        std::string archive;
        std::vector<std::string> args;
        std::string expected;
        std::string errors;
        int exitCode;
        std::map<std::string, std::string> files;
    };
    const std::string big(50000, 'x');
    const std::string laterRule = "abcab";
    const PipeCase cases[] = {
        {"entries passed over, one selected behind them",
         ArchiveBuilder().Stored("A.DAT", big).Stored("B.DAT", big).Stored("C.TXT", "c").Bytes(),
         {"FIFO.ZIP", "*.TXT"},
         "Extracting: C.TXT ... done\r\n",
         "",
         0,
         {{"C.TXT", "c"}}},
        {"a self-extracting archive: its first header is found by reading forward",
         std::string("MZ") + std::string(5000, '\0') +
             ArchiveBuilder().Stored("A.TXT", "a").Stored("B.TXT", "b").Bytes(),
         {"FIFO.ZIP"},
         "Extracting: A.TXT ... done\r\nExtracting: B.TXT ... done\r\n",
         "",
         0,
         {{"A.TXT", "a"}, {"B.TXT", "b"}}},
        {"an entry of the first implode writers, which would need a second reading",
         ArchiveBuilder()
             .Entry(EntryOf("I.TXT", 6, flag8k, AbcabcOfTheFirstWriters({}), "abcabc"))
             .Stored("N.TXT", "next")
             .Bytes(),
         {"FIFO.ZIP"},
         "Extracting: I.TXT ... 92%\r\nWARNING: File I.TXT fails CRC check!\r\n"
         "   Stored CRC = " +
             CrcText(Crc32Of("abcabc")) + "   Calculated CRC = " + CrcText(Crc32Of(laterRule)) +
             "\r\n done\r\nExtracting: N.TXT ... done\r\n",
         "unzek: I.TXT: the archive cannot be read again to try the imploding rule of the "
         "first writers\n"
         "unzek: I.TXT: not intact: its data end after 5 of its 6 bytes\n",
         1,
         {{"I.TXT", laterRule}, {"N.TXT", "next"}}},
        {"a bad code with the later rule, and no second reading",
         ArchiveBuilder()
             .Entry(EntryOf("I.TXT", 6, flag8k, AbcabcOfTheFirstWriters({{0, 1}, {0, 7}, {1, 1}}),
                            "abcabc"))
             .Bytes(),
         {"FIFO.ZIP"},
         "Extracting: I.TXT ... 93%\r\n\r\nBad Shannon-Fano code encountered in file!\r\n"
         "Returning to DOS\r\n\r\n",
         "unzek: I.TXT: the archive cannot be read again to try the imploding rule of the "
         "first writers\n",
         128,
         {}},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(mkfifo(dir.PathOf("FIFO.ZIP").c_str(), 0600), 0);
        RunResult run;
        {
            FifoWriter writer(dir.PathOf("FIFO.ZIP"), c.archive);
            run = RunProgram(unzekPath, c.args, "", dir.Path());
        }
        EXPECT_EQ(run.output, unzekBanner + c.expected);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const auto& [name, content] : c.files) {
            EXPECT_EQ(dir.Read(name), content) << name;
        }
    }
}
