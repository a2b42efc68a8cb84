// unzek's driver run in a child process after the test hooks gave the disk a fault: a disk
// that fills, a read that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "extractor/test_hooks.h"
#include "extractor/unzek_driver.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekBanner =
    "\r\nUNZEK  extracts ZIP archives: stored, shrunk, reduced, imploded\r\n"
    "Version 1.0 of 2026-12-22\r\n\r\n";

struct Faults {
    int64_t diskSpace = -1;
    int64_t readsBeforeFailure = -1;
};

RunResult RunUnzekWithFaults(const std::vector<std::string>& args, const Faults& faults,
                             const std::string& input, const TempDir& dir) {
    return RunInChild(
        [&] {
            ResetDosMachine();
            ResetExtractorState();
            SetDiskSpace(faults.diskSpace);
            SetReadsBeforeFailure(faults.readsBeforeFailure);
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

TEST(UnzekFaults, AFailedReadOfTheArchiveEndsWithDosErrorNumber) {
    TempDir dir;
    std::string big(20000, 'x');
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", big).Bytes());
    RunResult run = RunUnzekWithFaults({"ARC.ZEK"}, {.readsBeforeFailure = 8192}, "", dir);
    EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ... 40%");
    EXPECT_EQ(run.exitCode, 30);
}
