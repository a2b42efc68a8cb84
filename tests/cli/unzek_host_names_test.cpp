// unzek and the names of a Linux folder: a name is the whole name, never its 8.3 cut; what
// the user typed is found as spelled before case is ignored; paths as long as the host takes
// them are taken whole, and what the program cannot take is refused, never cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;

const std::string listingHead =
    "    Length  Method              Size  Saved  Date        Time   CRC-32    Name\r\n"
    "----------  -------------  ----------  -----  ----------  -----  --------  ----\r\n";

std::string Backslashed(std::string path) {
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

}  // namespace

// Names that share their first eight characters are three files, not one: none is asked
// about, and each gets its own bytes.
TEST(UnzekHostNames, NamesAreComparedWholeNeverCutTo83) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder()
                             .Stored("chapter1.txt", "one")
                             .Stored("chapter10.txt", "ten")
                             .Stored("chapter11.txt", "eleven")
                             .Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner +
                              "Extracting: chapter1.txt ... done\r\n"
                              "Extracting: chapter10.txt ... done\r\n"
                              "Extracting: chapter11.txt ... done\r\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("chapter1.txt"), "one");
    EXPECT_EQ(dir.Read("chapter10.txt"), "ten");
    EXPECT_EQ(dir.Read("chapter11.txt"), "eleven");
}

// A file whose 8.3 cut is an existing file's name does not exist for the question either.
TEST(UnzekHostNames, AFileOfTheCutNameIsNoFileOfTheWholeName) {
    TempDir dir;
    dir.Write("LONGNAME.TXT", "other file");
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("LONGNAME9.TXT", "new").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: LONGNAME9.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("LONGNAME.TXT"), "other file");
    EXPECT_EQ(dir.Read("LONGNAME9.TXT"), "new");
}

// An output folder typed with more than eight characters is that folder or none: an existing
// folder of its first eight characters is not it.
TEST(UnzekHostNames, AnOutputFolderIsNamedWhole) {
    TempDir dir;
    dir.MakeDir("chapters");
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP", "chapters2024"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner);
    EXPECT_EQ(run.errors,
              "unzek: chapters2024: no entry of ARC.ZIP matches it, and there is no folder of "
              "that name either\n");
    EXPECT_EQ(run.exitCode, 11);
    EXPECT_FALSE(dir.Exists("chapters/A.TXT"));
}

// Wildcards keep DOS's rule: names by their first eight characters, extensions by their
// first three.
TEST(UnzekHostNames, WildcardsStillCompareTheFirstEightAndThree) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder()
                             .Stored("chapter1.txt", "one")
                             .Stored("chapter10.text", "ten")
                             .Stored("other.txt", "x")
                             .Bytes());
    RunResult run = RunProgram(unzekPath, {"-l", "ARC.ZIP", "chapter1.t*"}, "", dir.Path());
    EXPECT_EQ(run.output.substr(listingHead.size()).find("other.txt"), std::string::npos);
    EXPECT_NE(run.output.find("chapter1.txt"), std::string::npos);
    EXPECT_NE(run.output.find("chapter10.text"), std::string::npos);
    EXPECT_EQ(run.exitCode, 0);
}

// Of two folders or archives that differ only in case, the one spelled as typed is taken;
// only when none is spelled so is case ignored.
TEST(UnzekHostNames, WhatIsTypedIsFoundAsSpelledFirst) {
    TempDir dir;
    dir.Write("src/x.zip", ArchiveBuilder().Stored("LOWER.TXT", "lower").Bytes());
    dir.Write("SRC/X.ZIP", ArchiveBuilder().Stored("UPPER.TXT", "upper").Bytes());
    dir.Write("Mixed/Arc.Zip", ArchiveBuilder().Stored("MIXED.TXT", "mixed").Bytes());
    dir.MakeDir("out");
    dir.MakeDir("OUT");
    struct CaseCase {
        std::vector<std::string> args;
        std::string listed;  // the one name the listing shows
    };
    const CaseCase cases[] = {
        {{"-l", "src/x.zip"}, "LOWER.TXT"},
        {{"-l", "SRC/X.ZIP"}, "UPPER.TXT"},
        {{"-l", "src/X.ZIP"}, "LOWER.TXT"},  // no X.ZIP in src: case is ignored there alone
        {{"-l", "mixed/arc.zip"}, "MIXED.TXT"},
    };
    for (const CaseCase& c : cases) {
        SCOPED_TRACE(c.args[1]);
        RunResult run = RunProgram(unzekPath, c.args, "", dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.output.find(c.listed), std::string::npos) << run.output;
    }
    RunResult run = RunProgram(unzekPath, {"src/x.zip", "out"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: out\\LOWER.TXT ... done\r\n");
    EXPECT_EQ(dir.Read("out/LOWER.TXT"), "lower");
    EXPECT_FALSE(dir.Exists("OUT/LOWER.TXT"));
}

// An archive and an output folder deeper than 255 characters are taken whole.
TEST(UnzekHostNames, PathsLongerThan255CharactersAreTakenWhole) {
    TempDir dir;
    std::string deep = DeepFolders(6);  // 300 characters
    dir.Write(deep + "arc.zip", ArchiveBuilder().Stored("A.TXT", "deep a").Bytes());
    dir.MakeDir(deep + "out");
    RunResult run = RunProgram(unzekPath, {deep + "arc.zip", deep + "out"}, "", dir.Path());
    EXPECT_EQ(run.output,
              unzekBanner + "Extracting: " + Backslashed(deep) + "out\\A.TXT ... done\r\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read(deep + "out/A.TXT"), "deep a");
}

// A filespec is compared with names of at most 255 characters: a longer word that is no
// folder is refused before anything is written, with the limit on standard error.
TEST(UnzekHostNames, AFilespecLongerThan255CharactersIsRefused) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Bytes());
    std::string longSpec = DeepFolders(6) + "*.*";
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP", longSpec}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner);
    EXPECT_EQ(run.errors, "unzek: a filespec has at most 255 characters; this one has " +
                              std::to_string(longSpec.size()) +
                              ", and is no folder either: " + Backslashed(longSpec) + "\n");
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_FALSE(dir.Exists("A.TXT"));
}
