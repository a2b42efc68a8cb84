// zekpak --split as a user meets it: the files in order go into as many archives as they
// need, each at most the size given and complete by itself, named by their numbers, each
// readable alone by unzip, 7-Zip and unzek, together holding every file once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/prose.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/zip_listing.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;
const std::string unzekPath = UNZEK_PATH;

// The archive named at the end of each "Processing " line, by the file's name.
std::map<std::string, std::string> ArchiveByFile(const std::string& output) {
    std::map<std::string, std::string> byFile;
    const std::string start = "Processing ";
    const std::string into = ") into ";
    for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
        size_t nameEnd = output.find(' ', at + start.size());
        size_t archive = output.find(into, nameEnd);
        size_t lineEnd = output.find("\r\n", at);
        if (archive == std::string::npos || archive > lineEnd) {
            byFile[output.substr(at + start.size(), nameEnd - at - start.size())] = "";
            continue;
        }
        archive += into.size();
        byFile[output.substr(at + start.size(), nameEnd - at - start.size())] =
            output.substr(archive, lineEnd - archive);
    }
    return byFile;
}

// 1.5 MB of text, noise and runs onto disks of 360 KB, with `options` before --split: each
// archive fits the room a formatted 360 KB disk has, 362 496 bytes, below its raw 368 640.
void ExpectASetOfDisks(const std::vector<std::string>& options) {
    TempDir dir;
    std::map<std::string, std::string> files;
    for (uint32_t i = 0; i < 6; ++i) {
        files["NOISE" + std::to_string(i) + ".BIN"] = Random(90000 + 7000 * i, 10 + i);
        files["TEXT" + std::to_string(i) + ".TXT"] = Prose(12000 + 3000 * i, 20 + i);
    }
    files["RUN.DAT"] = std::string(200000, 'r');
    files["EMPTY.DAT"] = "";
    files["SMALL.TXT"] = "small";
    size_t total = 0;
    for (const auto& [name, content] : files) {
        dir.Write(name, content);
        total += content.size();
    }
    ASSERT_GT(total, 1500000u);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--split", "360k", "BACKUP"});
    RunResult run = RunProgram(zekpakPath, args, "", dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.substr(0, zekpakBanner.size()), zekpakBanner);

    std::map<std::string, std::string> archiveOf = ArchiveByFile(run.output);
    ASSERT_EQ(archiveOf.size(), files.size());
    std::map<std::string, std::string> found;  // each entry's name: the archive holding it
    int archives = 0;
    for (int n = 1; dir.Exists("BACKUP" + std::to_string(n) + ".ZEK"); ++n) {
        SCOPED_TRACE(n);
        const std::string name = "BACKUP" + std::to_string(n) + ".ZEK";
        std::string archive = dir.Read(name);
        EXPECT_LE(archive.size(), 362496u);
        ZipListing listing = ReadZipListing(archive);
        ASSERT_TRUE(listing.valid);
        EXPECT_FALSE(listing.entries.empty());
        for (const ZipEntry& entry : listing.entries) {
            EXPECT_EQ(found.count(entry.name), 0u) << entry.name << " is in two archives";
            found[entry.name] = name;
        }
        ExpectReadersAccept(dir.Path(), name);
        TempDir out;
        out.Write(name, archive);
        RunResult test = RunProgram(unzekPath, {"-t", name}, "", out.Path());
        EXPECT_EQ(test.exitCode, 0) << test.output;
        RunResult extract = RunProgram(unzekPath, {name}, "", out.Path());
        EXPECT_EQ(extract.exitCode, 0) << extract.output;
        for (const ZipEntry& entry : listing.entries) {
            EXPECT_TRUE(out.Read(entry.name) == files[entry.name]) << entry.name;
        }
        archives = n;
    }
    EXPECT_GE(archives, 3);
    // Every file once, where the console said it went, and the files in their order.
    EXPECT_EQ(found, archiveOf);
    int last = 1;
    for (const auto& [file, archive] : archiveOf) {  // in the order of the names
        int number = std::stoi(archive.substr(6));
        EXPECT_TRUE(number == last || number == last + 1) << file << " in " << archive;
        last = number;
    }
    std::set<std::string> names = NamesIn(dir.Path());
    for (int n = 1; n <= archives; ++n) {
        names.erase("BACKUP" + std::to_string(n) + ".ZEK");
    }
    for (const auto& [name, content] : files) {
        names.erase(name);
    }
    EXPECT_EQ(names, std::set<std::string>{}) << "no other file, temporary or not";
}

}  // namespace

TEST(ZekpakSplit, TheFilesGoIntoArchivesOfAtMostTheSizeEachReadableAlone) {
    ExpectASetOfDisks({});
}

TEST(ZekpakSplit, ImplodedFilesGoIntoTheArchivesOfASetAlike) {
    ExpectASetOfDisks({"--implode"});
}

// A base name of 8 characters gives way to the number from its end.
TEST(ZekpakSplit, ArchivesAreNamedByTheirNumbersInTheBaseName) {
    TempDir dir;
    std::string expected = zekpakBanner;
    const std::vector<std::string> archives = {"LONGNAM1.ZEK", "LONGNAM2.ZEK", "LONGNAM3.ZEK",
                                               "LONGNAM4.ZEK", "LONGNAM5.ZEK", "LONGNAM6.ZEK",
                                               "LONGNAM7.ZEK", "LONGNAM8.ZEK", "LONGNAM9.ZEK",
                                               "LONGNA10.ZEK", "LONGNA11.ZEK", "LONGNA12.ZEK"};
    for (int i = 1; i <= 12; ++i) {
        std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        // 250 bytes of noise: 354 bytes of an archive stored, alone; two need 708.
        dir.Write(name, Random(250, static_cast<uint32_t>(i)));
        expected += "Processing " + name + " ............ done (compression =  0%) into " +
                    archives[static_cast<size_t>(i - 1)] + "\r\n";
    }
    RunResult run = RunProgram(zekpakPath, {"--split", "400", "longname"}, "", dir.Path());
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.exitCode, 0);
    for (const std::string& archive : archives) {
        EXPECT_EQ(ReadZipListing(dir.Read(archive)).entries.size(), 1u) << archive;
    }
}

// Whether a file fits is decided by its stored form, which it can always take: one that
// would not fit even so is left out before anything of it is written, the others go on.
TEST(ZekpakSplit, AFileWhoseStoredFormCannotFitIsLeftOut) {
    TempDir dir;
    dir.Write("A.TXT", "first");
    dir.Write("BIG.BIN", Random(2000, 1));
    dir.Write("BIG.TXT", std::string(5000, 't'));  // shrunk it would fit, stored it does not
    dir.Write("C.TXT", "last");
    RunResult run = RunProgram(zekpakPath, {"--split", "1000", "SET"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner +
                  "Processing A.TXT .......... done (compression =  0%) into SET1.ZEK\r\n"
                  "Processing C.TXT .......... done (compression =  0%) into SET1.ZEK\r\n");
    EXPECT_EQ(run.errors,
              "zekpak: BIG.BIN is left out: stored, it needs an archive of 2112 bytes, and those "
              "of the set have at most 1000\n"
              "zekpak: BIG.TXT is left out: stored, it needs an archive of 5112 bytes, and those "
              "of the set have at most 1000\n");
    EXPECT_EQ(run.exitCode, 1);
    ZipListing listing = ReadZipListing(dir.Read("SET1.ZEK"));
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_FALSE(dir.Exists("SET2.ZEK"));
}

TEST(ZekpakSplit, TheSizeIsBytesOrTheNameOfADiskFormat) {
    struct RefusalCase {
        std::vector<std::string> args;
        std::string errors;
    };
    const std::string sizes =
        "--split takes a number of bytes or one of 360k, 720k, 1.2m, 1.44m "
        "and 2.88m, not ";
    const std::string help = "; zekpak --help lists the options\n";
    const RefusalCase cases[] = {
        {{"--split", "3m", "ARC"}, "zekpak: " + sizes + "3m" + help},
        {{"--split", "0", "ARC"}, "zekpak: " + sizes + "0" + help},
        {{"--split", "-5", "ARC"}, "zekpak: " + sizes + "-5" + help},
        {{"--split", "2147483648", "ARC"}, "zekpak: " + sizes + "2147483648" + help},
        {{"--split=", "ARC"}, "zekpak: " + sizes + help},
        {{"--split"}, "zekpak: --split needs its SIZE" + help},
        {{"--split", "21", "ARC"},
         "zekpak: --split 21 is smaller than an archive without entries, 22 bytes with its "
         "comment" +
             help},
        {{"--recurse=yes", "ARC"},
         "zekpak: unknown option --recurse=yes; zekpak --help lists them\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        TempDir dir;
        dir.Write("A.TXT", "a");
        RunResult run = RunProgram(zekpakPath, c.args, "", dir.Path());
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, 10);
        EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"A.TXT"});
    }
    // Either spelling, either case.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--split=1.44M", "ARC"}, {"--split", "720K", "ARC"}}) {
        TempDir dir;
        dir.Write("A.TXT", "a");
        RunResult run = RunProgram(zekpakPath, args, "", dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(dir.Exists("ARC1.ZEK"));
    }
}

// The question names the first archive of the set that stands there; the archives of the set
// are never inputs; one with a number beyond the last written stays and is named.
TEST(ZekpakSplit, ArchivesOfTheSetThatStandThereAreAskedAboutAndLeftOut) {
    TempDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("BACKUP2.ZEK", "old second");
    dir.Write("BACKUP7.ZEK", "old seventh");
    dir.Write("BACKUP.ZEK", "the name typed");
    dir.Write("BACKUP01.ZEK", "not of the set: no number begins with 0");
    dir.Write(".BACKUP3.ZEK.4242-1.tmp", "left by a run that was killed");
    RunResult declined = RunProgram(zekpakPath, {"--split", "360k", "BACKUP"}, "n\n", dir.Path());
    EXPECT_EQ(declined.output,
              zekpakBanner +
                  "BACKUP2.ZEK already exists!  Overwrite it (Y/N, Enter=N)? n\r\n\r\n"
                  "\r\nProgram aborted!\r\n");
    EXPECT_EQ(declined.exitCode, 0);
    EXPECT_FALSE(dir.Exists("BACKUP1.ZEK"));

    RunResult run = RunProgram(zekpakPath, {"--split", "360k", "BACKUP"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "BACKUP2.ZEK already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n"
                              "Processing A.TXT .......... done (compression =  0%) into "
                              "BACKUP1.ZEK\r\n"
                              "Processing BACKUP01.ZEK ... done (compression =  0%) into "
                              "BACKUP1.ZEK\r\n");
    EXPECT_EQ(run.errors,
              "zekpak: .BACKUP3.ZEK.4242-1.tmp is left out: it is the temporary file of a run "
              "that made BACKUP.ZEK and was stopped before it ended\n"
              "zekpak: BACKUP2.ZEK stays as it was: this run wrote BACKUP1.ZEK as the last of the "
              "set\n"
              "zekpak: BACKUP7.ZEK stays as it was: this run wrote BACKUP1.ZEK as the last of the "
              "set\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("BACKUP2.ZEK"), "old second");
    EXPECT_EQ(dir.Read("BACKUP7.ZEK"), "old seventh");
    EXPECT_EQ(dir.Read("BACKUP.ZEK"), "the name typed");
}
