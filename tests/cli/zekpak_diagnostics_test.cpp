// What zekpak says beyond its dialogue goes to standard error: filespecs that find nothing,
// too many filespecs, files and archives that do not open. Standard output stays as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

}  // namespace

TEST(ZekpakDiagnostics, WhatTheDialogueDoesNotSayGoesToStandardError) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string output;  // after the zekpakBanner
        std::string errors;
        int exitCode;
    };
    // The archive name plus 22 filespecs, two more than the 20 that are taken, so exactly F21.*
    // and F22.* must be named. None of the patterns matches a file, yet no line about that is
    // expected: the count is refused before any matching is reported.
    std::vector<std::string> many = {"ARC"};
    for (int i = 1; i <= 22; ++i) {
        many.push_back("F" + std::to_string(i) + ".*");
    }
    // A filespec without a match leaves the exit code at 0, while a listed file that has to be
    // skipped makes it 1 although the archive is still made.
    const Case cases[] = {
        {"a filespec that finds no file",
         {"ARC", "*.TXT", "*.DOC"},
         "Processing A.TXT .......... done (compression =  0%)\r\n",
         "zekpak: *.DOC: no file matches it\n",
         0},
        {"too many filespecs: the extra ones are named", many,
         "Too many command line parameters entered!\r\n" + zekpakUsage,
         "zekpak: at most 20 filespecs are taken; these are too many: F21.* F22.*\n", 255},
        {"a file that does not open (2 GiB, too large to open) is named",
         {"ARC", "*.TXT", "HUGE.DAT"},
         "Processing A.TXT .......... done (compression =  0%)\r\n"
         "Could not open HUGE.DAT.  Skipping this file ...\r\n",
         "zekpak: cannot open HUGE.DAT: it is 2 GiB or larger: too large for a ZIP archive of "
         "this kind; the archive goes without it\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case: an ARC.ZEK left by the case before would bring up the
        // overwrite question.
        TempDir dir;
        dir.Write("A.TXT", "a");
        dir.Write("HUGE.DAT", "");
        // 2 << 30 is 2147483648, one more than a 32-bit int holds, hence the uint64_t. Only the
        // last case has a filespec that matches this file.
        std::filesystem::resize_file(dir.PathOf("HUGE.DAT"), uint64_t{2} << 30);  // sparse
        RunResult run = RunProgram(zekpakPath, c.args, "", dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + c.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

// The archive is never its own input: a filespec that finds nothing else says so.
TEST(ZekpakDiagnostics, AFilespecThatFindsOnlyTheArchiveIsNamed) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("ARC.ZIP", "old");
    // The y is needed because ARC.ZIP exists; at the end of input the question counts as answered
    // with N and nothing is packed.
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP", "*.TXT", "*.ZIP"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZIP already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n"
                              "Processing A.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.errors, "zekpak: *.ZIP: only the archive itself matches it\n");
    EXPECT_EQ(run.exitCode, 0);
}

TEST(ZekpakDiagnostics, AnArchiveThatCannotBeCreatedIsNamed) {
    TempDir dir;
    // With no filespec given the whole folder is taken, and it needs a file: an empty list ends
    // the run before the archive is created.
    dir.Write("A.TXT", "a");
    RunResult run = RunProgram(zekpakPath, {"NODIR\\ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "\r\n\r\nVoravi.Exe\r\n   Error: Cannot open output file\r\n"
                              "           Return Code was 3\r\n   Program halted\r\n\r\n\r\n");
    EXPECT_EQ(run.errors,
              "zekpak: cannot create the archive NODIR\\ARC.ZIP: No such file or directory\n");
    EXPECT_EQ(run.exitCode, 128);
}
