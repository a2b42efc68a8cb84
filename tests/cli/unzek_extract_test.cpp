// unzek extracting stored entries, as a user runs it.
#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;
const std::string unzekBanner =
    "\r\nUNZEK  extracts ZIP archives: stored, shrunk, reduced, imploded\r\n"
    "Version 1.0 of 2026-12-22\r\n\r\n";

}  // namespace

TEST(UnzekCommandLine, ExtractsAStoredEntry) {
    TempDir dir;
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "hello").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("A.TXT"), "hello");
}

TEST(UnzekCommandLine, DeclinedOverwriteKeepsTheFile) {
    TempDir dir;
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "new").Bytes());
    dir.Write("A.TXT", "old");
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "n\n", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "WARNING: A.TXT already exists.  Overwrite (Y/N)? n\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("A.TXT"), "old");
}
