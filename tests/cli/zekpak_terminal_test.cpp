// zekpak on a terminal: the single-key answer and the live progress figures of a
// "Processing " line, written four columns back over the previous one.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

// The terminal turns each line feed into CR LF, so a CR LF arrives as CR CR LF.
std::string AsTerminalShowsIt(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\n') {
            shown += '\r';
        }
        shown += c;
    }
    return shown;
}

}  // namespace

TEST(ZekpakTerminal, ProgressFiguresFillColumns28To31) {
    TempDir dir;
    dir.Write("ARC.ZEK", "old");
    dir.Write("DATA.TXT", std::string(1000, 'd'));
    RunResult run =
        RunOnTerminal(zekpakPath, {"ARC", "DATA.TXT"}, {{"(Y/N, Enter=N)? ", "y"}}, dir.Path());
    std::string expected =
        "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n"
        "Processing DATA.TXT .......    ";
    for (int figure = 10; figure <= 100; figure += 10) {
        expected +=
            "\x1b[28G" + std::string(figure < 100 ? " " : "") + std::to_string(figure) + "%";
    }
    expected += "\x1b[28G\x1b[K done (compression = 95%)\r\n";
    EXPECT_NE(run.output.find(AsTerminalShowsIt(expected)), std::string::npos)
        << testing::PrintToString(run.output);
    EXPECT_EQ(run.exitCode, 0);
}

// A file listed with size 0 that delivers bytes: every byte shows 100, never more.
TEST(ZekpakTerminal, AFileListedEmptyButWithBytesShows100) {
    if (access("/proc/version", R_OK) != 0) {
        GTEST_SKIP() << "needs /proc/version, a file listed with size 0 that has bytes";
    }
    TempDir dir;
    ASSERT_EQ(symlink("/proc/version", dir.PathOf("VERSION.TXT").c_str()), 0);
    RunResult run = RunOnTerminal(zekpakPath, {"ARC"}, {}, dir.Path());
    std::string figures = AsTerminalShowsIt("Processing VERSION.TXT ....    ") + "\x1b[28G100%";
    EXPECT_NE(run.output.find(figures), std::string::npos) << testing::PrintToString(run.output);
    for (size_t at = run.output.find("\x1b[28G"); at != std::string::npos;
         at = run.output.find("\x1b[28G", at + 1)) {
        std::string field = run.output.substr(at + 5, 4);
        EXPECT_TRUE(field == "100%" || field.substr(0, 3) == "\x1b[K") << field;
    }
    EXPECT_EQ(run.exitCode, 0);
}

// A name with characters beyond ASCII takes a column for each, as on the DOS screen: the
// dots still end at column 27 and the figures stand in columns 28 to 31.
TEST(ZekpakTerminal, ACharacterOfTheCodePageIsOneColumn) {
    TempDir dir;
    dir.Write("Märchen.txt", std::string(1000, 'd'));
    RunResult run = RunOnTerminal(zekpakPath, {"ARC"}, {}, dir.Path());
    std::string expected = "Processing MÄRCHEN.TXT ....    ";
    for (int figure = 10; figure <= 100; figure += 10) {
        expected +=
            "\x1b[28G" + std::string(figure < 100 ? " " : "") + std::to_string(figure) + "%";
    }
    expected += "\x1b[28G\x1b[K done (compression = 95%)\r\n";
    EXPECT_NE(run.output.find(AsTerminalShowsIt(expected)), std::string::npos)
        << testing::PrintToString(run.output);
    EXPECT_EQ(run.exitCode, 0);
}
