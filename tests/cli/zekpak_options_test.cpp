// zekpak's options, taken as unzek takes its own: a word before the archive's name that
// begins with "-" is an option, an unknown one is refused with exit code 10, and "--" ends
// them, so that an archive's name may begin with "-".
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

}  // namespace

TEST(ZekpakOptions, AnUnknownOptionIsRefusedBeforeAnythingIsWritten) {
    struct RefusalCase {
        std::vector<std::string> args;
        std::string errors;
    };
    const RefusalCase cases[] = {
        {{"--bogus", "X.ZIP", "*.*"}, "zekpak: unknown option --bogus; zekpak --help lists them\n"},
        {{"-x", "X.ZIP"}, "zekpak: unknown option -x; zekpak --help lists them\n"},
        {{"-odd.zip"}, "zekpak: unknown option -odd.zip; zekpak --help lists them\n"},
        {{"--help", "--bogus"}, "zekpak: unknown option --bogus; zekpak --help lists them\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        dir.Write("A.TXT", "a");
        RunResult run = RunProgram(zekpakPath, c.args, "", dir.Path());
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, 10);
        EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"A.TXT"});
    }
}

// "--" ends the options: what follows is the archive and the filespecs, "-" or not.
TEST(ZekpakOptions, DoubleDashEndsTheOptions) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    RunResult run = RunProgram(zekpakPath, {"--", "-odd.zip", "*.TXT"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing A.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"-ODD.ZIP", "A.TXT"}));

    // Nothing after "--": the usage text, as for no parameter at all.
    run = RunProgram(zekpakPath, {"--"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + zekpakUsage);
    EXPECT_EQ(run.exitCode, 255);
}

// After the archive's name, a word that begins with "-" is a filespec, as it always was.
TEST(ZekpakOptions, AfterTheArchiveADashIsAFilespec) {
    TempDir dir;
    dir.Write("-A.TXT", "a");
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP", "-a.txt"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing -A.TXT ......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
}
