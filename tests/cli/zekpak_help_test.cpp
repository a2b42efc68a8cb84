// zekpak asked about itself: --help and -h list the options, --version says it in one line.
#include <gtest/gtest.h>

#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the built program with each option that asks about itself, and compares its whole standard
// output and its exit code with fixed texts.
const std::string zekpakPath = ZEKPAK_PATH;

}  // namespace

TEST(ZekpakCommandLine, HelpAndVersionAnswerAndEndNormally) {
    // The last part of the help text, after the banner and the usage. The comparison is exact, so
    // a new or reworded option must be changed here too, down to the CR LF ends and the closing
    // blank line.
    const std::string options =
        "   Options, before the archive's name:\r\n"
        "         --implode       implode each file where that makes it smallest,\r\n"
        "                         for readers from 1990 on; else shrink or store it\r\n"
        "         --charset NAME  the code page of the names and the comment:\r\n"
        "                         437 (the default), 850, 852, 866, ... or raw\r\n"
        "                         for the bytes as they are\r\n"
        "     -r, --recurse       the files in every folder below each filespec's\r\n"
        "                         folder too, named by their paths: SUB/DEEP/FILE.TXT\r\n"
        "         --split SIZE    as many archives as needed, each at most SIZE bytes\r\n"
        "                         or a disk's room: 360k, 720k, 1.2m, 1.44m, 2.88m;\r\n"
        "                         named by number: BACKUP1.ZEK, BACKUP2.ZEK, ...\r\n"
        "         --comment FILE  the archive's comment, from FILE or standard input\r\n"
        "                         (-), shown by readers when they open the archive\r\n"
        "         --no-verify     no read-back of the new archive, which is otherwise\r\n"
        "                         decoded whole before it takes its name\r\n"
        "     -h, --help          this text\r\n"
        "         --version       the version, one line\r\n\r\n";
    TempDir dir;
    for (const char* ask : {"--help", "-h"}) {
        // Names the spelling in a failure message, since both pass through the same checks.
        SCOPED_TRACE(ask);
        RunResult run = RunProgram(zekpakPath, {ask}, "", dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + zekpakUsage + options);
        // Help that was asked for ends with 0; the usage text shown when the archive's name is
        // missing ends with 255.
        EXPECT_EQ(run.exitCode, 0);
    }
    // One line with a plain line end, and no banner.
    RunResult run = RunProgram(zekpakPath, {"--version"}, "", dir.Path());
    EXPECT_EQ(run.output, "zekpak 1.0\n");
    EXPECT_EQ(run.exitCode, 0);
    // An archive's name is upper-cased and gets .ZEK when it has no extension, as arc becomes
    // ARC.ZEK, so an option mistaken for a name would leave this file.
    EXPECT_FALSE(dir.Exists("--VERSION.ZEK"));
}
