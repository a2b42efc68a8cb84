// zekpak asked about itself: --help and -h list the options, --version says it in one line.
#include <gtest/gtest.h>

#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

}  // namespace

TEST(ZekpakCommandLine, HelpAndVersionAnswerAndEndNormally) {
    const std::string options =
        "   Options, before the archive's name:\r\n"
        "         --implode  implode each file where that makes it smallest,\r\n"
        "                    for readers from 1990 on; else shrink or store it\r\n"
        "         --charset NAME\r\n"
        "                    the code page of the names: 437 (the default),\r\n"
        "                    850, 852, 866, ... or raw for the bytes as they are\r\n"
        "     -h, --help     this text\r\n"
        "         --version  the version, one line\r\n\r\n";
    TempDir dir;
    for (const char* ask : {"--help", "-h"}) {
        SCOPED_TRACE(ask);
        RunResult run = RunProgram(zekpakPath, {ask}, "", dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + zekpakUsage + options);
        EXPECT_EQ(run.exitCode, 0);
    }
    // One line with a plain line end, and no banner.
    RunResult run = RunProgram(zekpakPath, {"--version"}, "", dir.Path());
    EXPECT_EQ(run.output, "zekpak 1.0\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(dir.Exists("--VERSION.ZEK"));
}
