// Files by DOS path and handle: lookup of host names, drive rules, create and open errors,
// sharing, the 2 GiB limit and file dates.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/dos_directory.h"
#include "platform/dos_machine.h"
#include "platform/internal/machine_state.h"
#include "platform/program_end.h"
#include "platform/test_hooks.h"
#include "platform_fixture.h"

namespace {

// The content of a file read through the platform, or "error N".
std::string ReadThrough(const std::string& path) {
    FileHandle handle = 0;
    uint16_t result = OpenFile(path, openReadDenyNone, handle);
    if (result != 0) {
        return "error " + std::to_string(result);
    }
    std::string content;
    uint8_t buffer[64];
    uint16_t got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, got) == 0 && got > 0) {
        content.append(reinterpret_cast<char*>(buffer), got);
    }
    EXPECT_EQ(CloseFile(handle), 0);
    return content;
}

uint16_t CreateAndWrite(const std::string& path, const std::string& content) {
    FileHandle handle = 0;
    uint16_t result = CreateFile(path, handle);
    if (result != 0) {
        return result;
    }
    uint16_t written = 0;
    EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>(content.data()),
                        static_cast<uint16_t>(content.size()), written),
              0);
    EXPECT_EQ(written, content.size());
    EXPECT_EQ(CloseFile(handle), 0);
    return 0;
}

size_t EntriesIn(const std::string& path) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path)) {
        ++count;
    }
    return count;
}

struct LookupCase {
    std::string path, expected;
};

}  // namespace

using DosFiles = PlatformTest;

// In a folder whose listing is known, a lookup may be answered from it without asking the
// host for the name: the answers are those of a folder looked at the first time, and a file
// that another program makes there is seen at once.
TEST_F(DosFiles, ALookupInAKnownFolderFindsWhatAFirstLookupFinds) {
    dir.Write("in/abc.txt", "lower");
    dir.Write("in/ABC.TXT", "upper");
    dir.Write("in/Abc.txt", "mixed");
    dir.Write("in/longfilename.text", "long");
    const LookupCase cases[] = {
        {"in\\abc.txt", "lower"},   {"in\\Abc.txt", "mixed"},        {"in\\ABC.TXT", "upper"},
        {"in\\aBC.TXT", "upper"},   {"in\\LONGFI~1.TEX", "long"},    {"IN\\abc.txt", "lower"},
        {"in\\new.txt", "error 2"}, {"in\\LONGFI~2.TEX", "error 2"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const LookupCase& c : cases) {
            SCOPED_TRACE(c.path + " in round " + std::to_string(round));
            EXPECT_EQ(ReadThrough(c.path), c.expected);
            EXPECT_EQ(EntryExists(c.path), c.expected.rfind("error", 0) != 0);
        }
    }
    // A folder's times move at the host clock's tick, which may be as coarse as 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    dir.Write("in/NEW.TXT", "theirs");
    EXPECT_TRUE(EntryExists("in\\new.txt"));
    EXPECT_EQ(ReadThrough("in\\new.txt"), "theirs");
    FileHandle handle = 0;
    EXPECT_EQ(CreateFile("in\\Made.txt", handle), 0);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_TRUE(EntryExists("in\\MADE.TXT"));
    EXPECT_TRUE(dir.Exists("in/Made.txt"));
    EXPECT_FALSE(dir.Exists("in/MADE.TXT"));
}

TEST_F(DosFiles, LooksUpExactNamesThenCaseThenAliases) {
    dir.Write("abc.txt", "lower");
    dir.Write("ABC.TXT", "upper");
    dir.Write("Abc.txt", "mixed");
    dir.Write("MixedCase.Txt", "m");
    dir.Write("longfilename.text", "long");
    dir.Write("longdirectory/inner file.txt", "inner");
    dir.Write("Sub/Deeper/F.TXT", "deep");
    const LookupCase cases[] = {
        {"abc.txt", "lower"},  // the exact name first
        {"Abc.txt", "mixed"},
        {"ABC.TXT", "upper"},
        {"aBC.TXT", "upper"},  // else the first case variant in byte order
        {"mixedcase.txt", "m"},
        {"MIXEDCASE.TXT", "m"},
        {"LONGFI~1.TEX", "long"},  // else the entry whose 8.3 name it is
        {"longfi~1.tex", "long"},
        {"LONGDI~1\\INNERF~1.TXT", "inner"},
        {"LONGDI~1/inner file.txt", "inner"},
        {"sub\\deeper\\f.txt", "deep"},
        {"SUB/DEEPER/F.TXT", "deep"},
        {".\\SUB\\..\\abc.txt", "lower"},
        {"C:abc.txt", "lower"},
        {"c:abc.txt", "lower"},
        {std::string("abc.txt\0junk", 12), "lower"},  // a DOS path ends at a NUL
        {"LONGFI~2.TEX", "error 2"},
        {"NOSUCH\\abc.txt", "error 3"},
        {"abc.txt\\x", "error 3"},  // a file is no directory
        {"Q:abc.txt", "error 3"},   // the only drive is C:
        {"D:\\abc.txt", "error 3"},
        {"*.txt", "error 3"},  // no wildcards where a file is opened
        {"ab?.txt", "error 3"},
        {"Sub", "error 5"},  // a directory
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadThrough(c.path), c.expected);
    }
    std::string absolute = dir.PathOf("abc.txt");
    EXPECT_EQ(ReadThrough(absolute), "lower");
    EXPECT_EQ(ReadThrough("C:" + absolute), "lower");
}

TEST_F(DosFiles, CreateKeepsTheSpellingOfANewName) {
    EXPECT_EQ(CreateAndWrite("NewFile.Txt", "n"), 0);
    EXPECT_TRUE(dir.Exists("NewFile.Txt"));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    // A search right after the create finds it, though the folder was listed before.
    EXPECT_EQ(Found("*.*", 0x00), std::vector<std::string>{"NEWFILE.TXT"});
    EXPECT_EQ(CreateAndWrite("Second.Txt", "s"), 0);
    EXPECT_EQ(Found("*.*", 0x00), (std::vector<std::string>{"NEWFILE.TXT", "SECOND.TXT"}));
}

TEST_F(DosFiles, CreateReplacesTheFileThatTheLookupFinds) {
    dir.Write("arc.zek", "old content");
    EXPECT_EQ(CreateAndWrite("ARC.ZEK", "new"), 0);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // no second file
    EXPECT_EQ(dir.Read("arc.zek"), "new");

    dir.Write("long file name.txt", "old");
    EXPECT_EQ(CreateAndWrite("LONGFI~1.TXT", "via alias"), 0);
    EXPECT_EQ(dir.Read("long file name.txt"), "via alias");
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST_F(DosFiles, CreateRefusesWhatItCannotReplace) {
    dir.Write("RO.TXT", "keep");
    ASSERT_EQ(chmod(dir.PathOf("RO.TXT").c_str(), 0444), 0);
    dir.MakeDir("DIR");
    dir.Write("PLAIN", "p");
    const LookupCase cases[] = {
        {"RO.TXT", "error 5"},  // read-only by its mode, even for root
        {"ro.txt", "error 5"},       {"DIR", "error 5"},     {"NODIR\\X.TXT", "error 3"},
        {"PLAIN\\X.TXT", "error 3"}, {"Q:X.TXT", "error 3"}, {"X*.TXT", "error 3"},
        {"X?.TXT", "error 3"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.path);
        FileHandle handle = 0;
        EXPECT_EQ("error " + std::to_string(CreateFile(c.path, handle)), c.expected);
    }
    EXPECT_EQ(dir.Read("RO.TXT"), "keep");
    EXPECT_EQ(EntriesIn(dir.Path()), 3u);
}

TEST_F(DosFiles, AFileHeldOpenIsASharingViolation) {
    dir.Write("arc.zek", "archive");
    ASSERT_EQ(link(dir.PathOf("arc.zek").c_str(), dir.PathOf("hard.lnk").c_str()), 0);
    ASSERT_EQ(symlink("arc.zek", dir.PathOf("soft.lnk").c_str()), 0);
    FileHandle held = 0;
    ASSERT_EQ(OpenFile("ARC.ZEK", openReadDenyNone, held), 0);
    const char* spellings[] = {"arc.zek", "ARC.ZEK", "hard.lnk", "soft.lnk"};
    for (const char* path : spellings) {
        SCOPED_TRACE(path);
        FileHandle handle = 0;
        EXPECT_EQ(OpenFile(path, openReadDenyNone, handle), 32);
        // A create never follows a link: the link itself would be replaced.
        if (std::string_view(path) != "soft.lnk") {
            EXPECT_EQ(CreateFile(path, handle), 32);
            EXPECT_EQ(CreateReplacement(path, handle), 32);
        }
    }
    EXPECT_EQ(dir.Read("arc.zek"), "archive");  // never truncated
    ASSERT_EQ(CloseFile(held), 0);
    EXPECT_EQ(ReadThrough("arc.zek"), "archive");

    FileHandle created = 0;
    ASSERT_EQ(CreateFile("OUT.ZEK", created), 0);
    FileHandle handle = 0;
    EXPECT_EQ(OpenFile("OUT.ZEK", openReadDenyNone, handle), 32);
    EXPECT_EQ(CloseFile(created), 0);

    // A kept file for a new name is made under that name, and is open from its create.
    FileHandle replacement = 0;
    ASSERT_EQ(CreateReplacement("NEW.ZEK", replacement, UnfinishedReplacement::kept), 0);
    EXPECT_EQ(OpenFile("NEW.ZEK", openReadDenyNone, handle), 32);
    EXPECT_EQ(CommitReplacement(replacement), 0);
}

TEST_F(DosFiles, FilesOf2GiBOrMoreDoNotOpen) {
    dir.Write("BIG.DAT", "");
    std::filesystem::resize_file(dir.PathOf("BIG.DAT"), uint64_t{1} << 31);  // sparse
    dir.Write("HUGE.DAT", "");
    std::filesystem::resize_file(dir.PathOf("HUGE.DAT"), uint64_t{5} << 30);
    dir.Write("EDGE.DAT", "");
    std::filesystem::resize_file(dir.PathOf("EDGE.DAT"), INT32_MAX);
    FileHandle handle = 0;
    EXPECT_EQ(OpenFile("BIG.DAT", openReadDenyNone, handle), 5);
    EXPECT_EQ(OpenFile("HUGE.DAT", openReadDenyNone, handle), 5);
    ASSERT_EQ(OpenFile("EDGE.DAT", openReadDenyNone, handle), 0);
    int32_t size = 0;
    EXPECT_EQ(GetFileSize(handle, size), 0);
    EXPECT_EQ(size, INT32_MAX);
    EXPECT_EQ(SeekFile(handle, INT32_MAX - 1), 0);
    uint8_t buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint16_t got = 0;
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(CloseFile(handle), 0);
}

TEST_F(DosFiles, AWriteStopsAt2GiBMinusOne) {
    FileHandle handle = 0;
    ASSERT_EQ(CreateFile("BIG.DAT", handle), 0);
    ASSERT_EQ(SeekFile(handle, INT32_MAX - 3), 0);
    const uint8_t bytes[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    uint16_t written = 99;
    EXPECT_EQ(WriteFile(handle, bytes, sizeof bytes, written), 0);
    EXPECT_EQ(written, 3);  // what fits below 2^31 bytes
    int32_t position = 0;
    EXPECT_EQ(GetFilePosition(handle, position), 0);
    EXPECT_EQ(position, INT32_MAX);
    EXPECT_EQ(WriteFile(handle, bytes, sizeof bytes, written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.PathOf("BIG.DAT")), uint64_t{INT32_MAX});
}

TEST_F(DosFiles, ReadsWritesSeeksAndTruncates) {
    FileHandle handle = 0;
    ASSERT_EQ(CreateFile("F.DAT", handle), 0);
    const std::string text = "0123456789";
    uint16_t written = 0;
    ASSERT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>(text.data()), 10, written), 0);
    EXPECT_EQ(written, 10);
    int32_t value = -1;
    EXPECT_EQ(GetFilePosition(handle, value), 0);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(SeekFile(handle, 4), 0);
    EXPECT_EQ(GetFileSize(handle, value), 0);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(GetFilePosition(handle, value), 0);  // asking the size leaves the position
    EXPECT_EQ(value, 4);
    uint8_t buffer[16] = {};
    uint16_t got = 0;
    EXPECT_EQ(ReadFile(handle, buffer, 3, got), 0);  // the created file reads too
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "456");
    EXPECT_EQ(TruncateFile(handle), 0);
    EXPECT_EQ(GetFileSize(handle, value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(SeekFile(handle, 100), 0);  // past the end succeeds; a read gives nothing
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_EQ(dir.Read("F.DAT"), "0123456");
    EXPECT_EQ(CloseFile(handle), 6);  // the handle is gone
    EXPECT_EQ(ReadFile(handle, buffer, 1, got), 6);
    EXPECT_EQ(ReadFile(0, buffer, 1, got), 6);
}

TEST_F(DosFiles, SetFileDateTimeBringsImpossibleFieldsIntoRange) {
    struct DateCase {
        const char* what;
        uint16_t time, date;
        time_t expected;  // UTC
    };
    const DateCase cases[] = {
        {"a plain date", (4 << 11) | (5 << 5) | 3, (21 << 9) | (2 << 5) | 3, 981173106},
        {"month 0, day 0, hour 31, minute 63, seconds 62", (31 << 11) | (63 << 5) | 31,
         (10 << 9) | (0 << 5) | 0, 631238398},
        {"February 30 in 2001", 0, (21 << 9) | (2 << 5) | 30, 983318400},
        {"February 31 in 2000, a leap year", 0, (20 << 9) | (2 << 5) | 31, 951782400},
        {"April 31", 0, (21 << 9) | (4 << 5) | 31, 988588800},
        {"month 15", (12 << 11) | (30 << 5) | 5, (21 << 9) | (15 << 5) | 15, 1008419410},
        {"the last moment DOS can give", (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31,
         4354819198},
        {"all bits set", 0xFFFF, 0xFFFF, 4354819198},
        {"all bits clear", 0, 0, 315532800},  // 1980-01-01
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.what);
        FileHandle handle = 0;
        ASSERT_EQ(CreateFile("D.TXT", handle), 0);
        EXPECT_EQ(SetFileDateTime(handle, c.time, c.date), 0);
        EXPECT_EQ(CloseFile(handle), 0);
        struct stat info {};
        ASSERT_EQ(stat(dir.PathOf("D.TXT").c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, c.expected);
    }
}

TEST_F(DosFiles, HostErrorsBecomeDosCodes) {
    FileHandle handle = 0;
    EXPECT_EQ(OpenFile("MISSING.TXT", openReadDenyNone, handle), 2);
    EXPECT_EQ(OpenFile("MISSING\\A.TXT", openReadDenyNone, handle), 3);
    EXPECT_EQ(OpenFile("MISSING.TXT\\A.TXT", openReadDenyNone, handle), 3);
    dir.Write("F.TXT", "x");
    EXPECT_EQ(OpenFile("F.TXT\\A.TXT", openReadDenyNone, handle), 3);  // ENOTDIR
}

TEST(DosDirectory, CurrentDirectoryIsTheWorkingDirectoryAsDosText) {
    TempDir dir;
    dir.MakeDir("Mixed Case/sub.d");
    std::string directory = "unchanged";
    {
        ScopedChdir root("/");
        EXPECT_EQ(GetCurrentDirectory('C', directory), 0);
        EXPECT_EQ(directory, "");
    }
    ScopedChdir inside(dir.PathOf("Mixed Case/sub.d"));
    EXPECT_EQ(GetCurrentDrive(), 'C');
    EXPECT_EQ(GetCurrentDirectory('C', directory), 0);
    std::string expected;
    for (char c : dir.Path().substr(1) + "/Mixed Case/sub.d") {
        expected.push_back(c == '/'                 ? '\\'
                           : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32)
                                                    : c);
    }
    EXPECT_EQ(directory, expected);
    EXPECT_EQ(GetCurrentDirectory('c', directory), 0);
    EXPECT_EQ(directory, expected);
    for (char drive : {'A', 'D', 'q', '1', '\0'}) {
        SCOPED_TRACE(drive);
        EXPECT_EQ(GetCurrentDirectory(drive, directory), 15);
    }
}

TEST_F(DosFiles, RunningOutOfHandlesIsErrorFour) {
    dir.Write("F.TXT", "x");
    dir.Write("G.TXT", "x");
    EXPECT_EXIT(
        {
            rlimit limit{};
            limit.rlim_cur = 8;
            limit.rlim_max = 8;
            setrlimit(RLIMIT_NOFILE, &limit);
            FileHandle handle = 0;
            uint16_t result = 0;
            // Each create makes a new file; the descriptors run out after a few.
            for (int i = 0; i < 64 && result == 0; ++i) {
                result = CreateFile("N" + std::to_string(i), handle);
            }
            _exit(result);
        },
        testing::ExitedWithCode(4), "");
}

// The last component of a created file is never followed: a link of that name, dangling or
// not, to a file or to a folder, is removed and a regular file made in its place. Folders on
// the way are followed.
TEST_F(DosFiles, CreateReplacesALinkInsteadOfWritingThroughIt) {
    dir.MakeDir("outside");
    dir.Write("outside/target.txt", "keep");
    dir.MakeDir("out");
    dir.MakeDir("real");
    ASSERT_EQ(symlink("../outside/new.txt", dir.PathOf("out/dangle.txt").c_str()), 0);
    ASSERT_EQ(symlink("../outside/target.txt", dir.PathOf("out/file.txt").c_str()), 0);
    ASSERT_EQ(symlink("../outside", dir.PathOf("out/folder.txt").c_str()), 0);
    ASSERT_EQ(symlink("real", dir.PathOf("via").c_str()), 0);
    const char* links[] = {"OUT\\DANGLE.TXT", "out/file.txt", "out\\FOLDER.TXT"};
    for (const char* path : links) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(IsLink(path));
        EXPECT_EQ(CreateAndWrite(path, "new"), 0);
        EXPECT_FALSE(IsLink(path));
    }
    for (const char* name : {"out/dangle.txt", "out/file.txt", "out/folder.txt"}) {
        struct stat info {};
        ASSERT_EQ(lstat(dir.PathOf(name).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(dir.Read(name), "new") << name;
    }
    EXPECT_FALSE(dir.Exists("outside/new.txt"));
    EXPECT_EQ(dir.Read("outside/target.txt"), "keep");
    EXPECT_EQ(EntriesIn(dir.PathOf("outside")), 1u);
    // A folder on the way is the user's: a link to it is followed.
    EXPECT_FALSE(IsLink("VIA\\A.TXT"));
    EXPECT_EQ(CreateAndWrite("VIA\\A.TXT", "through"), 0);
    EXPECT_EQ(dir.Read("real/A.TXT"), "through");
    EXPECT_FALSE(IsLink("MISSING.TXT"));
    EXPECT_FALSE(IsLink("out"));
}

// A replacement is written under a name of its own and takes the name only when it is
// committed; until then, and when the program ends without committing, the old file stays
// as it was.
TEST_F(DosFiles, AReplacementTakesTheNameOnlyWhenCommitted) {
    dir.Write("arc.zek", "old archive");
    ASSERT_EQ(chmod(dir.PathOf("arc.zek").c_str(), 0640), 0);
    FileHandle handle = 0;
    ASSERT_EQ(CreateReplacement("ARC.ZEK", handle), 0);
    const uint8_t bytes[] = {'n', 'e', 'w'};
    uint16_t written = 0;
    ASSERT_EQ(WriteFile(handle, bytes, 3, written), 0);
    EXPECT_EQ(dir.Read("arc.zek"), "old archive");
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);  // the old and the new side by side
    ASSERT_EQ(CommitReplacement(handle), 0);
    EXPECT_EQ(dir.Read("arc.zek"), "new");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    struct stat info {};
    ASSERT_EQ(stat(dir.PathOf("arc.zek").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // the permissions of the file it replaced
    EXPECT_EQ(CommitReplacement(handle), 6);

    // Abandoned: nothing is left of the new file.
    ASSERT_EQ(CreateReplacement("ARC.ZEK", handle), 0);
    ASSERT_EQ(WriteFile(handle, bytes, 1, written), 0);
    ResetDosMachine();
    EXPECT_EQ(dir.Read("arc.zek"), "new");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    // A link named as the file is replaced, never written through.
    dir.MakeDir("outside");
    dir.Write("outside/victim.txt", "victim");
    ASSERT_EQ(symlink("outside/victim.txt", dir.PathOf("link.zip").c_str()), 0);
    ASSERT_EQ(CreateReplacement("LINK.ZIP", handle), 0);
    ASSERT_EQ(WriteFile(handle, bytes, 3, written), 0);
    ASSERT_EQ(CommitReplacement(handle), 0);
    EXPECT_FALSE(IsLink("LINK.ZIP"));
    EXPECT_EQ(dir.Read("link.zip"), "new");
    EXPECT_EQ(dir.Read("outside/victim.txt"), "victim");

    // A new name.
    ASSERT_EQ(CreateReplacement("Fresh.Zip", handle), 0);
    ASSERT_EQ(CommitReplacement(handle), 0);
    EXPECT_TRUE(dir.Exists("Fresh.Zip"));
    EXPECT_EQ(Found("FRESH.ZIP", 0x00), std::vector<std::string>{"FRESH.ZIP"});
}

TEST_F(DosFiles, AReplacementIsRefusedAsACreateIsRefused) {
    dir.Write("RO.ZEK", "keep");
    ASSERT_EQ(chmod(dir.PathOf("RO.ZEK").c_str(), 0444), 0);
    dir.MakeDir("DIR.ZEK");
    dir.Write("PLAIN", "p");
    const LookupCase cases[] = {
        {"RO.ZEK", "error 5"},       {"DIR.ZEK", "error 5"}, {"NODIR\\X.ZEK", "error 3"},
        {"PLAIN\\X.ZEK", "error 3"}, {"Q:X.ZEK", "error 3"}, {"X*.ZEK", "error 3"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.path);
        FileHandle handle = 0;
        EXPECT_EQ("error " + std::to_string(CreateReplacement(c.path, handle)), c.expected);
    }
    EXPECT_EQ(dir.Read("RO.ZEK"), "keep");
    EXPECT_EQ(EntriesIn(dir.Path()), 3u);  // no temporary file left anywhere
}

TEST_F(DosFiles, TheDiskFaultsOfTheTestHooks) {
    FileHandle handle = 0;
    ASSERT_EQ(CreateFile("F.DAT", handle), 0);
    const uint8_t bytes[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint16_t count = 0;
    SetDiskSpace(12);
    EXPECT_EQ(WriteFile(handle, bytes, 10, count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(WriteFile(handle, bytes, 10, count), 0);
    EXPECT_EQ(count, 2);  // a full disk is a short write
    EXPECT_EQ(WriteFile(handle, bytes, 10, count), 0);
    EXPECT_EQ(count, 0);
    SetDiskSpace(-1);
    SetFileSizeLimit(15);
    EXPECT_EQ(FileSizeLimit(), 15);
    EXPECT_EQ(WriteFile(handle, bytes, 10, count), 0);
    EXPECT_EQ(count, 3);
    SetFileSizeLimit(INT32_MAX);
    ASSERT_EQ(SeekFile(handle, 0), 0);
    uint8_t buffer[10] = {};
    SetReadsBeforeFailure(4);
    EXPECT_EQ(ReadFile(handle, buffer, 10, count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(ReadFile(handle, buffer, 10, count), 30);  // DOS's read fault
    EXPECT_EQ(count, 0);
    ResetDosMachine();
    EXPECT_EQ(FileSizeLimit(), INT32_MAX);
    EXPECT_EQ(ReadThrough("F.DAT"), "012345678901012");
}

// A small file opened whole is held, and reads, seeks, tells its size and meets the test
// hooks' failing disk as a file read through the host does.
TEST_F(DosFiles, ASmallFileOpenedWholeReadsAndSeeksAsAnyOther) {
    dir.Write("S.DAT", "0123456789");
    FileHandle handle = 0;
    EXPECT_EQ(OpenHostFileWhole(dir.PathOf("NONE.DAT"), handle), 2);  // DOS's file not found
    ASSERT_EQ(OpenHostFileWhole(dir.PathOf("S.DAT"), handle), 0);
    uint8_t buffer[16] = {};
    uint16_t got = 0;
    EXPECT_EQ(ReadFile(handle, buffer, 4, got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "0123");
    int32_t value = -1;
    EXPECT_EQ(GetFilePosition(handle, value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(GetFileSize(handle, value), 0);
    EXPECT_EQ(value, 10);
    EXPECT_TRUE(CanSeek(handle));
    EXPECT_EQ(SeekFile(handle, 8), 0);
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "89");
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(SeekFile(handle, 100), 0);
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(SeekFile(handle, -1), 25);  // DOS's seek error
    EXPECT_EQ(SeekFile(handle, 2), 0);
    SetReadsBeforeFailure(3);
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "234");
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), 30);
    SetReadsBeforeFailure(-1);
    // A write is refused as the host refuses it for a file open for reading; the reads go on
    // where the handle stood.
    uint16_t written = 0;
    EXPECT_NE(WriteFile(handle, buffer, 1, written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(ReadFile(handle, buffer, 2, got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "56");
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_EQ(ReadFile(handle, buffer, 1, got), 6);
}

TEST_F(DosFiles, APipeCannotSeek) {
    ASSERT_EQ(mkfifo(dir.PathOf("FIFO").c_str(), 0600), 0);
    int writer = open(dir.PathOf("FIFO").c_str(), O_RDWR);  // keeps the open from blocking
    ASSERT_GE(writer, 0);
    FileHandle handle = 0;
    ASSERT_EQ(OpenFile("FIFO", openReadDenyNone, handle), 0);
    EXPECT_FALSE(CanSeek(handle));
    EXPECT_EQ(CloseFile(handle), 0);
    close(writer);
    dir.Write("F.TXT", "x");
    ASSERT_EQ(OpenFile("F.TXT", openReadDenyNone, handle), 0);
    EXPECT_TRUE(CanSeek(handle));
    EXPECT_EQ(CloseFile(handle), 0);
}

// A name as long as a name may be can be replaced: the temporary file keeps only the start of
// it, and is still known for the name it replaces.
TEST_F(DosFiles, TheTemporaryNameOfAReplacementAlwaysFits) {
    for (size_t length : {size_t{1}, size_t{240}, size_t{250}, size_t{NAME_MAX}}) {
        SCOPED_TRACE(length);
        std::string name(length, 'r');
        dir.Write(name, "old");
        FileHandle handle = 0;
        ASSERT_EQ(CreateReplacement(name, handle), 0);
        std::string temporary;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            if (entry.path().filename() != name) {
                temporary = entry.path().filename();
            }
        }
        EXPECT_LE(temporary.size(), size_t{NAME_MAX});
        EXPECT_TRUE(IsReplacementFileOf(HostEntry{0, 0, temporary}, HostEntry{0, 0, name}));
        const uint8_t bytes[] = {'n', 'e', 'w'};
        uint16_t written = 0;
        ASSERT_EQ(WriteFile(handle, bytes, 3, written), 0);
        ASSERT_EQ(CommitReplacement(handle), 0);
        EXPECT_EQ(dir.Read(name), "new");
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
        std::filesystem::remove(dir.PathOf(name));
    }
}

// Which names are a replacement's temporary files: the archive's own pattern, for any process
// and serial, in the archive's folder only.
TEST_F(DosFiles, ATemporaryFileIsKnownByItsNameAndFolder) {
    dir.MakeDir("SUB");
    const HostEntry target = {1, 2, "ARC.ZIP"};
    struct NameCase {
        HostEntry entry;
        bool expected;
    };
    const NameCase cases[] = {
        {{1, 2, ".ARC.ZIP.4242-1.tmp"}, true},
        {{1, 2, ".ARC.ZIP.1-12345.tmp"}, true},
        {{1, 3, ".ARC.ZIP.4242-1.tmp"}, false},  // another folder
        {{1, 2, ".ARC.ZIP.4242.tmp"}, false},
        {{1, 2, ".ARC.ZIP.x-1.tmp"}, false},
        {{1, 2, ".ARC.ZIPX.4242-1.tmp"}, false},
        {{1, 2, ".arc.zip.4242-1.tmp"}, false},  // another name
        {{1, 2, "ARC.ZIP.4242-1.tmp"}, false},
        {{1, 2, ".ARC.ZIP.4242-1.TMP"}, false},
        {{1, 2, "ARC.ZIP"}, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.entry.name);
        EXPECT_EQ(IsReplacementFileOf(c.entry, target), c.expected);
    }
    HostEntry located;
    ASSERT_TRUE(LocateEntry("SUB\\NEW.ZIP", located));
    EXPECT_EQ(located.name, "NEW.ZIP");  // as spelled, since nothing stands there
    HostEntry folder;
    ASSERT_TRUE(LocateEntry("sub\\new.zip", folder));
    EXPECT_EQ(folder.folderInode, located.folderInode);
    EXPECT_FALSE(LocateEntry("NOSUCH\\NEW.ZIP", located));
}

// Whatever stands under a name exists, found as the search finds names, and nothing is opened:
// a FIFO with no writer does not block the look.
TEST_F(DosFiles, EntryExistsSeesEveryKindOfNodeAndOpensNone) {
    dir.Write("File.Txt", "f");
    dir.MakeDir("Folder");
    ASSERT_EQ(symlink("nowhere", dir.PathOf("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.PathOf("fifo").c_str(), 0644), 0);
    dir.Write("long file name.txt", "l");
    for (const char* path : {"File.Txt", "FILE.TXT", "Folder", "FOLDER", "dangling", "DANGLING",
                             "fifo", "LONGFI~1.TXT", ".", "Folder\\.."}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(EntryExists(path));
    }
    for (const char* path : {"FILE.TX", "FILE.TXTX", "NOSUCH", "NOSUCH\\FILE.TXT", "FILE.TXT\\X",
                             "Q:FILE.TXT", "F*.TXT"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(EntryExists(path));
    }
}

// In a child process: a kept replacement of `name` that holds `content` when the program
// ends, by ExitProgram(101) when `signalNumber` is 0, else by that signal.
[[noreturn]] void EndWithAKeptReplacement(const char* name, const std::string& content,
                                          int signalNumber) {
    const char* argv[] = {"unzek"};
    StartDosMachine(1, argv);
    FileHandle handle = 0;
    if (CreateReplacement(name, handle, UnfinishedReplacement::kept) != 0) {
        _exit(99);
    }
    uint16_t written = 0;
    WriteFile(handle, reinterpret_cast<const uint8_t*>(content.data()),
              static_cast<uint16_t>(content.size()), written);
    if (signalNumber != 0) {
        raise(signalNumber);
        _exit(98);
    }
    ExitProgram(101);
}

// In a child process: an ending signal comes while the ending signals are put off, and a
// replacement of `name` comes into being before they are no longer.
[[noreturn]] void SignalWhilePutOff(const char* name) {
    const char* argv[] = {"unzek"};
    StartDosMachine(1, argv);
    {
        EndingSignalsPutOff outer;
        {
            EndingSignalsPutOff inner;
            raise(SIGTERM);
        }
        FileHandle handle = 0;
        if (CreateReplacement(name, handle, UnfinishedReplacement::kept) != 0) {
            _exit(99);
        }
        WriteDiagnostic("still running");
    }
    _exit(98);
}

// The signal ends the program once the last put-off ends, and what it undoes is undone then:
// the kept file of a new name is removed as at any signal.
TEST_F(DosFiles, ASignalThatIsPutOffEndsTheProgramWhenThePutOffEnds) {
    EXPECT_EXIT(SignalWhilePutOff("LATE.TXT"), testing::KilledBySignal(SIGTERM), "still running");
    EXPECT_FALSE(dir.Exists("LATE.TXT"));
    EXPECT_EQ(EntriesIn(dir.Path()), 0u);
}

// A kept replacement of a new name stands under that name at once and stays at any end of the
// program but a signal; a replacement of an existing file takes its name at the end too.
TEST_F(DosFiles, AKeptReplacementStaysUnlessASignalEndsTheProgram) {
    dir.Write("OLD.TXT", "old");
    for (const char* name : {"NEW.TXT", "OLD.TXT"}) {
        SCOPED_TRACE(name);
        const size_t entries = std::string_view(name) == "NEW.TXT" ? 2 : 1;  // and OLD.TXT
        EXPECT_EXIT(EndWithAKeptReplacement(name, "half", 0), testing::ExitedWithCode(101), "");
        EXPECT_EQ(dir.Read(name), "half");
        EXPECT_EQ(EntriesIn(dir.Path()), entries);
        EXPECT_EXIT(EndWithAKeptReplacement(name, "gone", SIGTERM),
                    testing::KilledBySignal(SIGTERM), "");
        EXPECT_EQ(dir.Read(name), "half") << "the file as it stood before the run that was ended";
        EXPECT_EQ(EntriesIn(dir.Path()), entries);
        std::filesystem::remove(dir.PathOf("NEW.TXT"));
        dir.Write("OLD.TXT", "old");
    }
    EXPECT_EXIT(EndWithAKeptReplacement("FRESH.TXT", "", SIGINT), testing::KilledBySignal(SIGINT),
                "");
    EXPECT_FALSE(dir.Exists("FRESH.TXT"));
}
