// zekpak asked about itself: --help and -h list the options, --version says it in one line.
#include <gtest/gtest.h>

#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

}  // namespace

TEST(ZekpakCommandLine, HelpAndVersionAnswerAndEndNormally) {
    const std::string usage =
        "ZEKPAK.Exe\r\n   Usage:   Zekpak zipfilename [filespec [...]]\r\n\r\n"
        "   A filespec is defined as [d:][\\path\\]name\r\n"
        "   where 'name' may contain DOS wildcard characters.\r\n\r\n"
        "   Multiple filespecs may be entered up to a maximum of 20.\r\n\r\n"
        "   If no filespecs are entered, *.* is assumed.\r\n\r\n";
    const std::string options =
        "   Options, before the archive's name:\r\n"
        "     -h, --help     this text\r\n"
        "         --version  the version, one line\r\n\r\n";
    TempDir dir;
    for (const char* ask : {"--help", "-h"}) {
        SCOPED_TRACE(ask);
        RunResult run = RunProgram(zekpakPath, {ask}, "", dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + usage + options);
        EXPECT_EQ(run.exitCode, 0);
    }
    // One line with a plain line end, and no banner.
    RunResult run = RunProgram(zekpakPath, {"--version"}, "", dir.Path());
    EXPECT_EQ(run.output, "zekpak 1.0\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(dir.Exists("--VERSION.ZEK"));
}
