// zekpak's driver run in a child process after the test hooks gave the machine a fault: a
// disk that fills, a read that fails, an arena too small, a small limit on the size of a file.
// A run that stops leaves the archive that was there byte for byte, and no file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "creator/creator_driver.h"
#include "creator/creator_settings.h"
#include "creator/stops.h"
#include "creator/test_hooks.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/expect_files.h"
#include "support/program_texts.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string question = "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n";

struct Faults {
    int64_t diskSpace = -1;
    int64_t readsBeforeFailure = -1;
    int32_t fileSizeLimit = INT32_MAX;
    uint16_t arenaParagraphs = 0;  // 0: the arena keeps its size
};

RunResult RunZekpakWithFaults(const std::vector<std::string>& args, const Faults& faults,
                              const std::string& input, const TempDir& dir) {
    return RunInChild(
        [&] {
            ResetDosMachine();
            ResetCreatorState();
            SetDiskSpace(faults.diskSpace);
            SetReadsBeforeFailure(faults.readsBeforeFailure);
            SetFileSizeLimit(faults.fileSizeLimit);
            if (faults.arenaParagraphs != 0) {
                SetArenaParagraphs(faults.arenaParagraphs);
            }
            std::vector<const char*> argv = {"zekpak"};
            for (const std::string& arg : args) {
                argv.push_back(arg.c_str());
            }
            RunZekpak(static_cast<int>(argv.size()), argv.data());
        },
        input, dir.Path());
}

std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string Halted(const std::string& message) {
    return "\r\n\r\nVoravi.Exe\r\n   Error: " + message + "\r\n   Program halted\r\n\r\n\r\n";
}

}  // namespace

// A disk with no room at all: the first header does not fit.
TEST(ZekpakFaults, AFullDiskEndsWithCode101) {
    TempDir dir;
    dir.Write("A.TXT", "hello");
    RunResult run = RunZekpakWithFaults({"FULL"}, {.diskSpace = 0}, "", dir);
    EXPECT_EQ(run.output, zekpakBanner + "Processing A.TXT ..........    \r\nDisk Full\r\n");
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(Names(dir), std::set<std::string>{"A.TXT"});
}

// Each stop comes after the question was answered yes, with the first entry written.
TEST(ZekpakFaults, ARunThatStopsLeavesTheOldArchiveAsItWas) {
    struct StopCase {
        std::string name;
        Faults faults;
        std::string expected;
        int exitCode;
    };
    const std::string aLine = "Processing A.TXT .......... done (compression = 98%)\r\n";
    const StopCase cases[] = {
        {"a read that fails in the second file",
         {.readsBeforeFailure = 5000 + 10000},
         aLine + "Processing B.TXT .......... 30%\r\nI/O Error # 30\r\n",
         30},
        {"a disk that fills in the second file",
         {.diskSpace = 200 + 20000},
         aLine + "Processing B.TXT .......... 40%\r\nDisk Full\r\n",
         101},
        // Two list nodes of 7 paragraphs, both buffers, the first table: the second is short.
        {"no memory for the compressor's tables",
         {.arenaParagraphs = 2 * 7 + 1282 + 992 + 2560},
         Halted("Not enough memory to allocate LZW data structures!"),
         128},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string old = ArchiveBuilder().Stored("OLD.TXT", "the archive before").Bytes();
        dir.Write("ARC.ZEK", old);
        dir.Write("A.TXT", std::string(5000, 'a'));
        dir.Write("B.TXT", Random(30000, 7));
        RunResult run = RunZekpakWithFaults({"ARC", "*.TXT"}, c.faults, "y\n", dir);
        EXPECT_EQ(run.output, zekpakBanner + question + c.expected);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(dir.Read("ARC.ZEK"), old);
        EXPECT_EQ(Names(dir), (std::set<std::string>{"A.TXT", "ARC.ZEK", "B.TXT"}));
    }
}

// Random bytes shrink to more than they are: with a limit between the stored and the shrunk
// size of the archive, the shrinking stops at the limit and the file is stored, so that the
// archive comes out byte for byte as without a limit, and it may end exactly at the limit.
TEST(ZekpakFaults, AFileWhoseShrunkDataWouldPassTheSizeLimitIsStored) {
    const std::map<std::string, std::string> files = {
        {"A.TXT", std::string(5000, 'a')},
        {"R.BIN", Random(30000, 11)},
        {"Z.TXT", std::string(3000, 'z')},
    };
    // One modification time for both sets of files: the archives hold the files' dates.
    const time_t written = 1500000000;
    TempDir free;
    free.WriteAll(files);
    for (const auto& file : files) {
        free.SetModified(file.first, written);
    }
    RunResult unlimited = RunZekpakWithFaults({"ARC"}, {}, "", free);
    ASSERT_EQ(unlimited.exitCode, 0);
    std::string archive = free.Read("ARC.ZEK");

    TempDir dir;
    dir.WriteAll(files);
    for (const auto& file : files) {
        dir.SetModified(file.first, written);
    }
    const int32_t limit = static_cast<int32_t>(archive.size());
    RunResult run = RunZekpakWithFaults({"ARC"}, {.fileSizeLimit = limit}, "", dir);
    EXPECT_EQ(run.output, zekpakBanner +
                              "Processing A.TXT .......... done (compression = 98%)\r\n"
                              "Processing R.BIN .......... done (compression =  0%)\r\n"
                              "Processing Z.TXT .......... done (compression = 97%)\r\n");
    EXPECT_EQ(run.output, unlimited.output);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(dir.Read("ARC.ZEK") == archive) << "the archive differs from the one without limit";
    EXPECT_EQ(Names(dir), (std::set<std::string>{"A.TXT", "ARC.ZEK", "R.BIN", "Z.TXT"}));

    TempDir out;
    out.Write("ARC.ZEK", dir.Read("ARC.ZEK"));
    RunResult extract = RunProgram(UNZEK_PATH, {"ARC.ZEK"}, "", out.Path());
    EXPECT_EQ(extract.exitCode, 0) << extract.output;
    ExpectFiles(out, files, {});
}

// A limit below the stored copy: the run ends as on a full disk, and the archive that was
// there stays as it was.
TEST(ZekpakFaults, AFileThatCannotFitBelowTheSizeLimitEvenStoredEndsAsADiskFull) {
    TempDir dir;
    std::string old = ArchiveBuilder().Stored("OLD.TXT", "the archive before").Bytes();
    dir.Write("ARC.ZEK", old);
    dir.Write("A.TXT", std::string(5000, 'a'));
    dir.Write("R.BIN", Random(30000, 11));
    RunResult run =
        RunZekpakWithFaults({"ARC", "A.TXT", "R.BIN"}, {.fileSizeLimit = 20000}, "y\n", dir);
    EXPECT_EQ(run.output, zekpakBanner + question +
                              "Processing A.TXT .......... done (compression = 98%)\r\n"
                              "Processing R.BIN ..........100%\r\nDisk Full\r\n");
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(dir.Read("ARC.ZEK"), old);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"A.TXT", "ARC.ZEK", "R.BIN"}));
}
