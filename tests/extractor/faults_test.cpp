// unzek's driver run in a child process after the test hooks gave the machine a fault: a disk
// that fills, a read that fails, an arena too small for a method's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "extractor/test_hooks.h"
#include "extractor/unzek_driver.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

struct Faults {
    int64_t diskSpace = -1;
    int64_t readsBeforeFailure = -1;
    uint16_t arenaParagraphs = 0;  // 0: the arena as the machine starts
};

RunResult RunUnzekWithFaults(const std::vector<std::string>& args, const Faults& faults,
                             const std::string& input, const TempDir& dir) {
    return RunInChild(
        [&] {
            ResetDosMachine();
            ResetExtractorState();
            SetDiskSpace(faults.diskSpace);
            SetReadsBeforeFailure(faults.readsBeforeFailure);
            if (faults.arenaParagraphs != 0) {
                SetArenaParagraphs(faults.arenaParagraphs);
            }
            std::vector<const char*> argv = {"unzek"};
            for (const std::string& arg : args) {
                argv.push_back(arg.c_str());
            }
            RunUnzek(static_cast<int>(argv.size()), argv.data());
        },
        input, dir.Path());
}

}  // namespace

TEST(UnzekFaults, AFullDiskEndsTheRun) {
    TempDir dir;
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "abc").Stored("B.TXT", "b").Bytes());
    RunResult run = RunUnzekWithFaults({"ARC.ZEK"}, {.diskSpace = 2}, "", dir);
    EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ... done\r\nDisk Full\r\n");
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(dir.Read("A.TXT"), "ab");
    EXPECT_FALSE(dir.Exists("B.TXT"));
}

// A file the user agreed to replace is written beside it under a temporary name; a full
// disk still leaves what was written under the entry's name, as writing in place did, and no
// temporary file.
TEST(UnzekFaults, AFullDiskWhileReplacingAFileKeepsWhatWasWritten) {
    TempDir dir;
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "abc").Bytes());
    dir.Write("A.TXT", "old");
    RunResult run = RunUnzekWithFaults({"ARC.ZEK"}, {.diskSpace = 2}, "y\n", dir);
    EXPECT_EQ(run.output, unzekBanner +
                              "WARNING: A.TXT already exists.  Overwrite (Y/N)? y\r\n"
                              "Extracting: A.TXT ... done\r\nDisk Full\r\n");
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(dir.Read("A.TXT"), "ab");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

TEST(UnzekFaults, AFailedReadOfTheArchiveEndsWithDosErrorNumber) {
    TempDir dir;
    std::string big(20000, 'x');
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", big).Bytes());
    RunResult run = RunUnzekWithFaults({"ARC.ZEK"}, {.readsBeforeFailure = 8192}, "", dir);
    EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ... 40%");
    EXPECT_EQ(run.exitCode, 30);
}

// A test whose method's tables do not fit skips that entry, says why on its line and counts
// it; the entries after it are still tested.
TEST(UnzekFaults, ATestWithoutMemoryForTheTablesSkipsTheEntry) {
    TempDir dir;
    std::string reduced(192, '\0');  // 256 empty follower sets, then plain bytes
    reduced += "xy";
    dir.Write(
        "ARC.ZIP",
        ArchiveBuilder().Entry(EntryOf("A.TXT", 3, 0, reduced, "xy")).Stored("B.TXT", "b").Bytes());
    // The two I/O buffers of 8192 bytes take 2 x 513 paragraphs; 40 more hold no table.
    RunResult run =
        RunUnzekWithFaults({"--test", "ARC.ZIP"}, {.arenaParagraphs = 2 * 513 + 40}, "", dir);
    EXPECT_EQ(run.output,
              "Testing: A.TXT ... skipped: Not enough memory available to unreduce!\r\n"
              "Testing: B.TXT ... OK\r\n"
              "1 of 2 entries not intact or not tested in ARC.ZIP.\r\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(dir.Exists("A.TXT"));
    EXPECT_FALSE(dir.Exists("B.TXT"));
}

// An extraction whose method's tables do not fit: the entry's line says which decoder lacks
// memory and that the entry is skipped; no file is made for it, and the walk goes on.
TEST(UnzekFaults, AnExtractionWithoutMemoryForTheTablesSkipsTheEntry) {
    struct Case {
        uint16_t method;
        const char* line;
    };
    const Case cases[] = {
        {1, "Not enough memory available to unshrink!"},
        {3, "Not enough memory available to unreduce!"},
        {6, "Not enough memory available to unimplode!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        dir.Write("ARC.ZIP", ArchiveBuilder()
                                 .Entry(EntryOf("A.TXT", c.method, 0, std::string(20, '\0'), "xy"))
                                 .Stored("B.TXT", "b")
                                 .Bytes());
        // The two I/O buffers of 8192 bytes take 2 x 513 paragraphs; 40 more hold no table.
        RunResult run = RunUnzekWithFaults({"ARC.ZIP"}, {.arenaParagraphs = 2 * 513 + 40}, "", dir);
        EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ...    " + c.line +
                                  "\r\nSkipping A.TXT ...\r\n done\r\n"
                                  "Extracting: B.TXT ... done\r\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(dir.Exists("A.TXT"));
        EXPECT_EQ(dir.Read("B.TXT"), "b");
    }
}
