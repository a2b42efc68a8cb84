// zekpak and what a Linux system does that DOS never did: standard descriptors closed by the
// caller, the temporary file that a killed run leaves beside its archive, a file size limit
// (ulimit -f), and a full standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/unzip_oracle.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

}  // namespace

// With standard error closed, the new archive would be descriptor 2 and take the line about
// a listed file that does not open: it is /dev/null instead, and the archive is whole.
TEST(ZekpakHostFiles, AClosedStandardErrorTakesNothingFromTheArchive) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("B.TXT", "b");
    dir.Write("0HUGE.DAT", "");
    std::filesystem::resize_file(dir.PathOf("0HUGE.DAT"), uint64_t{2} << 30);  // sparse
    StartOptions options;
    options.closeErrors = true;
    RunResult run =
        RunProgram(zekpakPath, {"ARC.ZIP", "*.TXT", "0HUGE.DAT"}, "", dir.Path(), options);
    // The file that does not open comes first: a line written into the archive would stand
    // before every entry.
    EXPECT_EQ(run.output, zekpakBanner +
                              "Could not open 0HUGE.DAT.  Skipping this file ...\r\n"
                              "Processing A.TXT .......... done (compression =  0%)\r\n"
                              "Processing B.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(EntriesByUnzip(dir.Path(), "ARC.ZIP"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// With standard input closed the question reads the end of /dev/null: Enter, which is no.
TEST(ZekpakHostFiles, AClosedStandardInputAnswersNothing) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("ARC.ZIP", "old");
    StartOptions options;
    options.closeInput = true;
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP", "*.TXT"}, "", dir.Path(), options);
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZIP already exists!  Overwrite it (Y/N, Enter=N)? \r\n\r\n"
                              "\r\nProgram aborted!\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("ARC.ZIP"), "old");
}

// The temporary file that a run killed by SIGKILL left beside the archive is never taken into
// the list: standard error names it, and the user decides what becomes of it.
TEST(ZekpakHostFiles, ATemporaryFileThatAKilledRunLeftIsNamedAndLeftOut) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write(".ARC.ZIP.4242-1.tmp", "half an archive");
    dir.Write(".OTHER.ZIP.4242-1.tmp", "another archive's");
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "Processing A.TXT .......... done (compression =  0%)\r\n"
                              "Processing OTHERZ~1.TMP ... done (compression =  0%)\r\n");
    EXPECT_EQ(run.errors,
              "zekpak: .ARC.ZIP.4242-1.tmp is left out: it is the temporary file of "
              "a run that made ARC.ZIP and was stopped before it ended\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read(".ARC.ZIP.4242-1.tmp"), "half an archive");
    EXPECT_EQ(EntriesByUnzip(dir.Path(), "ARC.ZIP"),
              (std::vector<std::string>{"A.TXT", "OTHERZ~1.TMP"}));
}

// Under ulimit -f the archive cannot grow past the limit: that is a write that fails, as on a
// full disk, with the temporary file removed and the old archive as it was.
TEST(ZekpakHostFiles, AFileSizeLimitIsAFullDiskThatLeavesTheOldArchive) {
    TempDir dir;
    dir.Write("R.BIN", Random(200000, 7));
    dir.Write("ARC.ZIP", "old");
    StartOptions options;
    options.fileSizeLimit = 65536;
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP", "R.BIN"}, "y\n", dir.Path(), options);
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZIP already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n"
                              "Processing R.BIN .......... 20%\r\nDisk Full\r\n");
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"ARC.ZIP", "R.BIN"}));
    EXPECT_EQ(dir.Read("ARC.ZIP"), "old");
}

// A full standard output ends the run with 101, as a full disk does, and standard error says
// so; no archive is left half made.
TEST(ZekpakHostFiles, AFullStandardOutputIsSaidOnStandardError) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    StartOptions options;
    options.outputPath = "/dev/full";
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP"}, "", dir.Path(), options);
    EXPECT_EQ(run.errors, "zekpak: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"A.TXT"});
}
