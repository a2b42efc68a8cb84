// zekpak and the names of a Linux folder: the archive's name is the whole name, never its 8.3
// cut; what the user typed is found as spelled before case is ignored; paths as long as the
// host takes them are taken whole, and what the program cannot take is refused, never cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/unzip_oracle.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;
const std::string unzipPath = "/usr/bin/unzip";

}  // namespace

// An archive whose name shares its first eight characters with a file in the folder: no
// question about it, and the other file is an input like any other.
TEST(ZekpakHostNames, TheArchiveIsNamedWholeNeverCutTo83) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("INVOICES.ZIP", "last year's");
    RunResult run = RunProgram(zekpakPath, {"invoices2024.zip"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "Processing A.TXT .......... done (compression =  0%)\r\n"
                              "Processing INVOICES.ZIP ... done (compression =  0%)\r\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("INVOICES.ZIP"), "last year's");
    EXPECT_EQ(EntriesByUnzip(dir.Path(), "INVOICES2024.ZIP"),
              (std::vector<std::string>{"A.TXT", "INVOICES.ZIP"}));

    // Once it exists, it is asked about, and left out of itself under its alias.
    run = RunProgram(zekpakPath, {"invoices2024.zip"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "INVOICES2024.ZIP already exists!  Overwrite it (Y/N, Enter=N)? "
                              "y\r\n\r\n"
                              "Processing A.TXT .......... done (compression =  0%)\r\n"
                              "Processing INVOICES.ZIP ... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(NamesIn(dir.Path()),
              (std::set<std::string>{"A.TXT", "INVOICES.ZIP", "INVOICES2024.ZIP"}));
}

// Of two folders that differ only in case, the one spelled as typed is taken, for the archive
// and for the files; only where none is spelled so is case ignored.
TEST(ZekpakHostNames, WhatIsTypedIsFoundAsSpelledFirst) {
    TempDir dir;
    dir.Write("src/a.txt", "lower case folder");
    dir.Write("SRC/A.TXT", "upper case folder");
    dir.MakeDir("out");
    dir.MakeDir("OUT");
    RunResult run = RunProgram(zekpakPath, {"out/arc.zip", "src/*.*"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing A.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(NamesIn(dir.PathOf("out")), std::set<std::string>{"ARC.ZIP"});
    EXPECT_TRUE(NamesIn(dir.PathOf("OUT")).empty());
    RunResult content = RunProgram(unzipPath, {"-p", "out/ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(content.output, "lower case folder");

    run = RunProgram(zekpakPath, {"OUT/ARC.ZIP", "SRC/*.*"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    content = RunProgram(unzipPath, {"-p", "OUT/ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(content.output, "upper case folder");

    // "Src" is neither: case is ignored, and the first in byte order (SRC) is found.
    run = RunProgram(zekpakPath, {"out/mixed.zip", "Src/a.txt"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    content = RunProgram(unzipPath, {"-p", "out/MIXED.ZIP"}, "", dir.Path());
    EXPECT_EQ(content.output, "upper case folder");
}

// An archive's path longer than 255 characters is taken whole; so is a name whose temporary
// name would be longer than a name may be.
TEST(ZekpakHostNames, LongArchivePathsAndNamesAreTakenWhole) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    std::string deep = DeepFolders(5);  // 250 characters
    dir.MakeDir(deep);
    struct LongCase {
        std::string typed;   // relative to the folder
        std::string onDisk;  // what the archive is called there afterwards
    };
    const LongCase cases[] = {
        {deep + "archive.zip", deep + "ARCHIVE.ZIP"},
        {std::string(241, 'n') + ".zip", std::string(241, 'N') + ".ZIP"},
        {std::string(251, 'm') + ".zip", std::string(251, 'M') + ".ZIP"},  // 255 in all
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.typed.size());
        RunResult run = RunProgram(zekpakPath, {c.typed, "A.TXT"}, "", dir.Path());
        EXPECT_EQ(run.output,
                  zekpakBanner + "Processing A.TXT .......... done (compression =  0%)\r\n");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(EntriesByUnzip(dir.Path(), c.onDisk), std::vector<std::string>{"A.TXT"});
    }
    std::set<std::string> expected = {"A.TXT", std::string(241, 'N') + ".ZIP",
                                      std::string(251, 'M') + ".ZIP",
                                      deep.substr(0, deep.find('/'))};
    EXPECT_EQ(NamesIn(dir.Path()), expected);
}

// A filespec longer than 255 characters is refused before anything is asked or written, with
// the limit on standard error.
TEST(ZekpakHostNames, AFilespecLongerThan255CharactersIsRefused) {
    TempDir dir;
    dir.Write("ARC.ZIP", "old");
    std::string longSpec = DeepFolders(6) + "*.*";
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP", "*.TXT", longSpec}, "y\n", dir.Path());
    std::string typed = longSpec;
    for (char& c : typed) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(run.output, zekpakBanner);
    EXPECT_EQ(run.errors, "zekpak: a filespec has at most 255 characters; this one has " +
                              std::to_string(longSpec.size()) + ": " + typed + "\n");
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_EQ(dir.Read("ARC.ZIP"), "old");
}
