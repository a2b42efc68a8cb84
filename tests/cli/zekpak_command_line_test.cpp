// zekpak as a user runs it: usage, parameter counts, archive names, the overwrite question,
// an empty list and the fatal reports, each with its exact console text and exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

std::string Halted(const std::string& message) {
    return "\r\n\r\nVoravi.Exe\r\n   Error: " + message + "\r\n   Program halted\r\n\r\n\r\n";
}

}  // namespace

TEST(ZekpakCommandLine, WithoutParametersShowsTheUsage) {
    TempDir dir;
    RunResult run = RunProgram(zekpakPath, {}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + zekpakUsage);
    EXPECT_EQ(run.exitCode, 255);
}

TEST(ZekpakCommandLine, TwentyTwoParametersAreTooMany) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    std::vector<std::string> args(22, "A.TXT");
    args[0] = "ARC";
    RunResult run = RunProgram(zekpakPath, args, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Too many command line parameters entered!\r\n" + zekpakUsage);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_FALSE(dir.Exists("ARC.ZEK"));
}

TEST(ZekpakCommandLine, TwentyFileSpecsAreAccepted) {
    TempDir dir;
    std::vector<std::string> args = {"ARC"};
    std::string expected = zekpakBanner;
    for (int i = 1; i <= 20; ++i) {
        std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT";
        dir.Write(name, "");
        args.push_back(i % 2 == 0 ? name : "f" + name.substr(1));  // case as typed
        expected += "Processing " + name + " ........ done (compression =  0%)\r\n";
    }
    RunResult run = RunProgram(zekpakPath, args, "", dir.Path());
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(ZekpakCommandLine, ArchiveNamesGetTheirExtensionOnlyWithoutADot) {
    struct NameCase {
        std::string typed;
        std::string created;  // relative to the folder above the working one
    };
    const NameCase cases[] = {
        {"backup", "work/BACKUP.ZEK"},
        {"backup.old", "work/BACKUP.OLD"},
        {"..\\backup", "BACKUP"},  // the dot of ".." counts: no extension
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir dir;
        dir.Write("work/A.TXT", "some text");
        RunResult run = RunProgram(zekpakPath, {c.typed, "A.TXT"}, "", dir.PathOf("work"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(dir.Read(c.created).substr(0, 4), "PK\x03\x04");
    }
}

TEST(ZekpakCommandLine, OverwriteQuestion) {
    struct AnswerCase {
        std::string input;
        std::string expected;
        bool replaced;
    };
    const std::string question = "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? ";
    const AnswerCase cases[] = {
        {"y\n", question + "y\r\n\r\nProcessing A.TXT .......... done (compression =  0%)\r\n",
         true},
        {"Y\n", question + "Y\r\n\r\nProcessing A.TXT .......... done (compression =  0%)\r\n",
         true},
        {"\n", question + "\r\n\r\n\r\nProgram aborted!\r\n", false},
        {"n\n", question + "n\r\n\r\n\r\nProgram aborted!\r\n", false},
        {"", question + "\r\n\r\n\r\nProgram aborted!\r\n", false},  // end of input: Enter
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        TempDir dir;
        dir.Write("ARC.ZEK", "old");
        dir.Write("A.TXT", "a");
        RunResult run = RunProgram(zekpakPath, {"arc"}, c.input, dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + c.expected);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(dir.Read("ARC.ZEK") == "old", !c.replaced);
    }
}

TEST(ZekpakCommandLine, NoFilesToShrinkCreatesNoArchive) {
    TempDir dir;
    dir.MakeDir("SUB");
    RunResult run = RunProgram(zekpakPath, {"ARC", "*.TXT", "SUB"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + "\r\nThere are no files to shrink!\r\n\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(dir.Exists("ARC.ZEK"));
}

// Only the archive itself matches: the list stays empty and the old archive as it was.
TEST(ZekpakCommandLine, TheArchiveAloneLeavesItUntouched) {
    TempDir dir;
    dir.Write("ARC.ZEK", "old");
    ASSERT_EQ(link(dir.PathOf("ARC.ZEK").c_str(), dir.PathOf("LINKED.BIN").c_str()), 0);
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n"
                              "\r\nThere are no files to shrink!\r\n\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("ARC.ZEK"), "old");
}

TEST(ZekpakCommandLine, TooManyFilesForMemoryHalts) {
    TempDir dir;
    // A node takes 7 paragraphs of the 36864 of the arena: 6000 files are more than fit.
    for (int i = 0; i < 6000; ++i) {
        dir.Write("F" + std::to_string(i), "");
    }
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + Halted("Not enough memory to process all filenames!"));
    EXPECT_EQ(run.exitCode, 128);
    EXPECT_FALSE(dir.Exists("ARC.ZEK"));
}

// Each listed file holds a node of 7 paragraphs of the 36864 in the arena; a buffer takes
// 641 paragraphs, the compressor's tables 992 and 2561. Enough files leave too little for
// the first buffer, the second, or the tables.
TEST(ZekpakCommandLine, MemoryShortForBuffersOrTablesHalts) {
    struct MemoryCase {
        int files;
        std::string message;
    };
    const MemoryCase cases[] = {
        {5200,
         "Cannot allocate Input buffer\r\n"
         "           DOS Return Code on allocation request was 8"},
        {5130,
         "Cannot allocate Output buffer\r\n"
         "           DOS Return Code on allocation request was 8"},
        {4800, "Not enough memory to allocate LZW data structures!"},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.files);
        TempDir dir;
        for (int i = 0; i < c.files; ++i) {
            dir.Write("F" + std::to_string(i), "");
        }
        RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + Halted(c.message));
        EXPECT_EQ(run.exitCode, 128);
        EXPECT_FALSE(dir.Exists("ARC.ZEK"));
    }
}

// Each listed file holds 7 paragraphs of the 36864 in the arena; the buffers and the
// shrinking tables take 4835, the imploding tables 13320 more. 3500 files leave enough for
// the first but not for the others.
TEST(ZekpakCommandLine, MemoryShortForTheImplodingTablesHalts) {
    TempDir dir;
    for (int i = 0; i < 3500; ++i) {
        dir.Write("F" + std::to_string(i), "");
    }
    RunResult run = RunProgram(zekpakPath, {"--implode", "ARC"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + Halted("Not enough memory to allocate implode data structures!"));
    EXPECT_EQ(run.exitCode, 128);
    EXPECT_FALSE(dir.Exists("ARC.ZEK"));
    // Without the option they fit.
    run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0);
}

// Read-only is decided from the file's mode, so the test holds for root as well.
TEST(ZekpakCommandLine, AReadOnlyArchiveCannotBeCreated) {
    TempDir dir;
    dir.Write("ARC.ZEK", "old");
    dir.Write("A.TXT", "a");
    ASSERT_EQ(chmod(dir.PathOf("ARC.ZEK").c_str(), 0444), 0);
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n" +
                              Halted("Cannot open output file\r\n           Return Code was 5"));
    EXPECT_EQ(run.exitCode, 128);
    EXPECT_EQ(dir.Read("ARC.ZEK"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
        << "ARC.ZEK and A.TXT alone";
}

// Reading a process's own memory file at offset 0 fails with an I/O error: DOS's read
// fault, 30, becomes the exit code, and the archive begun is removed.
TEST(ZekpakCommandLine, AFailedReadEndsWithDosErrorNumber) {
    if (access("/proc/self/mem", F_OK) != 0) {
        GTEST_SKIP() << "needs /proc/self/mem for a file whose read fails";
    }
    TempDir dir;
    ASSERT_EQ(symlink("/proc/self/mem", dir.PathOf("MEM.BIN").c_str()), 0);
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + "Processing MEM.BIN ........    \r\nI/O Error # 30\r\n");
    EXPECT_EQ(run.exitCode, 30);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "MEM.BIN alone: neither the archive nor its temporary file";
}
