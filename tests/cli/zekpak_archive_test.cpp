// zekpak writing archives: the "Processing " lines, the stored fallback with the archive
// cut after the copy, files that cannot be opened, and the archive never its own input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/archive_builder.h"
#include "support/program_texts.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

}  // namespace

TEST(ZekpakArchive, AnEmptyFileShowsSixDotsAndZeroPercent) {
    TempDir dir;
    dir.Write("EMPTY.DAT", "");
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing EMPTY.DAT ...... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
    std::string archive = dir.Read("ARC.ZEK");
    ASSERT_EQ(archive.size(), 30u + 9 + 46 + 9 + 22);
    EXPECT_EQ(Get16(archive, 8), 0) << "stored";
    EXPECT_EQ(Get32(archive, 18), 0u);
}

TEST(ZekpakArchive, ProcessingLinesInNameOrderWithTheirFigures) {
    TempDir dir;
    dir.Write("README.TXT", std::string(1000, 'r'));
    dir.Write("A1.TXT", "abcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabc");
    dir.Write("A.TXT", "x");
    RunResult run = RunProgram(zekpakPath, {"arc", "*.txt"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "Processing A.TXT .......... done (compression =  0%)\r\n"
                              "Processing A1.TXT ......... done (compression = 65%)\r\n"
                              "Processing README.TXT ..... done (compression = 95%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
}

// Random bytes do not shrink: the entry is stored, and the next header follows the copy
// at once, with no shrunk bytes left between them.
TEST(ZekpakArchive, RandomDataIsStoredAndTheArchiveCutAfterTheCopy) {
    TempDir dir;
    std::string random = Random(50000, 3);
    dir.Write("R.BIN", random);
    dir.Write("T.TXT", std::string(4000, 't'));
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "Processing R.BIN .......... done (compression =  0%)\r\n"
                              "Processing T.TXT .......... done (compression = 97%)\r\n");
    std::string archive = dir.Read("ARC.ZEK");
    EXPECT_EQ(Get16(archive, 8), 0);
    EXPECT_EQ(Get32(archive, 14), Crc32Of(random));
    EXPECT_EQ(Get32(archive, 18), random.size());
    EXPECT_EQ(Get32(archive, 22), random.size());
    EXPECT_EQ(archive.substr(35, random.size()), random);
    size_t next = 35 + random.size();
    EXPECT_EQ(archive.substr(next, 4), "PK\x03\x04");
    EXPECT_EQ(archive.substr(next + 30, 5), "T.TXT");
    EXPECT_EQ(Get16(archive, next + 8), 1);
}

// A file of 2 GiB does not open (sizes are signed 32-bit): its line, the rest goes on, and
// the exit code says that the archive lacks a file.
TEST(ZekpakArchive, AFileThatCannotBeOpenedIsSkippedWithExitCode1) {
    TempDir dir;
    dir.Write("A.TXT", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    dir.Write("HUGE.DAT", "");
    std::filesystem::resize_file(dir.PathOf("HUGE.DAT"), uint64_t{2} << 30);
    dir.Write("Z.TXT", "");
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "Processing A.TXT .......... done (compression = 73%)\r\n"
                              "Could not open HUGE.DAT.  Skipping this file ...\r\n"
                              "Processing Z.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 1);
    std::string archive = dir.Read("ARC.ZEK");
    EXPECT_EQ(Get16(archive, archive.size() - 12), 2) << "entries";
}

TEST(ZekpakArchive, WhenNoFileOpensTheArchiveIsTheEndRecordAlone) {
    TempDir dir;
    dir.Write("HUGE.DAT", "");
    std::filesystem::resize_file(dir.PathOf("HUGE.DAT"), uint64_t{2} << 30);
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + "Could not open HUGE.DAT.  Skipping this file ...\r\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(dir.Read("ARC.ZEK"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// A directory of more than 64 characters does not fit a list node; the file is opened
// through the whole directory of its filespec, never through the cut one.
TEST(ZekpakArchive, ADirectoryTooLongForTheListIsNeverOpenedCut) {
    TempDir dir;
    std::string deep;
    for (int i = 0; i < 8; ++i) {
        deep += "DIRNAME" + std::to_string(i) + "/";
    }
    dir.Write(deep + "X.TXT", "deep");
    std::string typed = deep;
    std::replace(typed.begin(), typed.end(), '/', '\\');
    ASSERT_GT(typed.size(), 64u);
    dir.Write(deep.substr(0, 64) + "X.TXT", "the cut directory's");
    RunResult run = RunProgram(zekpakPath, {"ARC", typed + "*.*"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing X.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
    std::string archive = dir.Read("ARC.ZEK");
    EXPECT_NE(archive.find("deep"), std::string::npos);
    EXPECT_EQ(archive.find("the cut directory's"), std::string::npos);
}

TEST(ZekpakArchive, FilesFromAnotherDirectoryKeepTheirNameOnly) {
    TempDir dir;
    dir.Write("src/main.c", "int main(void) { return 0; }\n");
    RunResult run = RunProgram(zekpakPath, {"ARC", "src\\*.c"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing MAIN.C ......... done (compression =  0%)\r\n");
    std::string archive = dir.Read("ARC.ZEK");
    EXPECT_EQ(archive.substr(30, 6), "MAIN.C");
}

// Another spelling of the archive's path, and a link to it, are the archive too.
TEST(ZekpakArchive, TheArchiveIsNeverItsOwnInput) {
    TempDir dir;
    dir.Write("work/ARC.ZEK", "old");
    dir.Write("work/A.TXT", "a");
    ASSERT_EQ(symlink("ARC.ZEK", dir.PathOf("work/SOFT.LNK").c_str()), 0);
    ASSERT_EQ(link(dir.PathOf("work/ARC.ZEK").c_str(), dir.PathOf("work/HARD.LNK").c_str()), 0);
    RunResult run =
        RunProgram(zekpakPath, {"arc", "..\\work\\*.*", "*.LNK"}, "y\n", dir.PathOf("work"));
    EXPECT_EQ(run.output, zekpakBanner +
                              "ARC.ZEK already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n"
                              "Processing A.TXT .......... done (compression =  0%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
}

// /proc/version is listed with size 0 yet delivers its text: the header tells the bytes
// that were fed, not the size from the listing.
TEST(ZekpakArchive, SizesAreTheBytesFedNotTheListedSize) {
    if (access("/proc/version", R_OK) != 0) {
        GTEST_SKIP() << "needs /proc/version, a file listed with size 0 that has bytes";
    }
    std::ostringstream text;
    text << std::ifstream("/proc/version").rdbuf();
    std::string content = text.str();
    ASSERT_FALSE(content.empty());
    TempDir dir;
    ASSERT_EQ(symlink("/proc/version", dir.PathOf("VERSION.TXT").c_str()), 0);
    RunResult run = RunProgram(zekpakPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string archive = dir.Read("ARC.ZEK");
    EXPECT_EQ(Get32(archive, 14), Crc32Of(content));
    EXPECT_EQ(Get32(archive, 22), content.size());
    TempDir out;
    out.Write("ARC.ZEK", archive);
    RunResult extract = RunProgram(UNZEK_PATH, {"ARC.ZEK"}, "", out.Path());
    EXPECT_EQ(extract.exitCode, 0) << extract.output;
    EXPECT_EQ(out.Read("VERSION.TXT"), content);
}

// One 8.3 name for two host files: the later find is archived, a line on standard error
// names both, and the exit code says that a listed file is missing. One file found twice,
// by two filespecs or through two spellings of its folder, is no loss and no warning.
TEST(ZekpakArchive, TwoFilesUnderOneNameAreNamedOnStandardError) {
    struct SharedNameCase {
        std::string name;
        std::vector<std::string> fileSpecs;
        std::string errors;
        int exitCode;
        std::string archived;  // what LONGNA~1.TXT holds in the archive
    };
    const std::string one = "the first long name, the first long name";
    const std::string two = "the second long name";
    const SharedNameCase cases[] = {
        {"two folders",
         {"d1\\*.*", "d2\\*.*"},
         "zekpak: d1/longname-one.txt and d2/longname-two.txt are both LONGNA~1.TXT: only "
         "d2/longname-two.txt goes into the archive\n",
         1,
         two},
        {"the other order",
         {"d2\\*.*", "d1\\*.*"},
         "zekpak: d2/longname-two.txt and d1/longname-one.txt are both LONGNA~1.TXT: only "
         "d1/longname-one.txt goes into the archive\n",
         1,
         one},
        {"one file by two filespecs", {"d1\\*.*", "d1\\*.TXT"}, "", 0, one},
        {"one folder spelled two ways", {"d1\\*.*", ".\\D1\\..\\d1\\LONGNA~1.TXT"}, "", 0, one},
    };
    for (const SharedNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("d1/longname-one.txt", one);
        dir.Write("d2/longname-two.txt", two);
        std::vector<std::string> args = {"ARC"};
        args.insert(args.end(), c.fileSpecs.begin(), c.fileSpecs.end());
        RunResult run = RunProgram(zekpakPath, args, "", dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + "Processing LONGNA~1.TXT ... done (compression = " +
                                  (c.archived == one ? "13" : " 0") + "%)\r\n");
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, c.exitCode);
        TempDir out;
        out.Write("ARC.ZEK", dir.Read("ARC.ZEK"));
        RunResult extract = RunProgram(UNZEK_PATH, {"ARC.ZEK"}, "", out.Path());
        EXPECT_EQ(extract.exitCode, 0) << extract.output;
        EXPECT_EQ(out.Read("LONGNA~1.TXT"), c.archived);
    }
}
