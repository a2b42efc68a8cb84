// zekpak --recurse as a user meets it: a folder tree archived by the paths below the
// filespec's folder, each part the 8.3 name the directory search shows, in the order of those
// names, without entries for folders, and read back whole by unzip, 7-Zip and unzek --dirs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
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

std::string Line(const std::string& name, const std::string& dots, int figure) {
    std::string shown = figure < 10 ? " " + std::to_string(figure) : std::to_string(figure);
    return "Processing " + name + " " + dots + " done (compression = " + shown + "%)\r\n";
}

std::vector<std::string> NamesOf(const ZipListing& listing) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : listing.entries) {
        names.push_back(entry.name);
    }
    return names;
}

}  // namespace

// Three folders deep below src, with long names that need aliases, two folders whose names
// differ only in case, and a name in UTF-8.
TEST(ZekpakRecurse, ATreeIsArchivedByItsPathsAndEveryReaderRestoresIt) {
    TempDir dir;
    const std::string report = Prose(3000, 1);
    dir.WriteAll({
        {"src/readme.txt", "read me\r\n"},
        {"src/Chapter One.txt", report},
        {"src/Chapter Two.txt", "two"},
        {"src/docs.txt", Random(500, 2)},
        {"src/docs/manual.txt", Prose(800, 3)},
        {"src/docs/Release Notes 2024.txt", "notes"},
        {"src/docs/deep/deeper/end.txt", "the end"},
        {"src/docs/empty/", ""},
        {"src/sub/x.txt", "lower"},
        {"src/SUB/x.txt", "upper"},
        {"src/\xC3\x9Cn\xC3\xAF"
         "code/na\xC3\xAFve.txt",
         "utf-8"},
        {"outside.txt", "not below src"},
    });
    RunResult run = RunProgram(zekpakPath, {"--recurse", "ARC", "src\\*.*"}, "", dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    ZipListing listing = ReadZipListing(dir.Read("ARC.ZEK"));
    ASSERT_TRUE(listing.valid);
    ASSERT_EQ(listing.entries.size(), 10u);
    // A name in UTF-8 is taken in code page 437, upper-cased by its case pairs (i with diaeresis
    // has no capital there); its entry is the last, and the console and unzek show it in UTF-8.
    const std::string dosName =
        "\x9AN\x8B"
        "CODE/NA\x8BVE.TXT";
    const std::string utf8Name =
        "\xC3\x9CN\xC3\xAF"
        "CODE/NA\xC3\xAFVE.TXT";
    EXPECT_EQ(listing.entries.back().name, dosName);
    const std::vector<std::string> expected = {"CHAPTE~1.TXT",    "CHAPTE~2.TXT",
                                               "DOCS.TXT",        "DOCS/DEEP/DEEPER/END.TXT",
                                               "DOCS/MANUAL.TXT", "DOCS/RELEAS~1.TXT",
                                               "README.TXT",      "SUB/X.TXT",
                                               "SUB~1/X.TXT",     dosName};
    EXPECT_EQ(NamesOf(listing), expected);
    EXPECT_EQ(run.output,
              zekpakBanner + Line("CHAPTE~1.TXT", "...", 34) + Line("CHAPTE~2.TXT", "...", 0) +
                  Line("DOCS.TXT", ".......", 0) + Line("DOCS/DEEP/DEEPER/END.TXT", "...", 0) +
                  Line("DOCS/MANUAL.TXT", "...", 27) + Line("DOCS/RELEAS~1.TXT", "...", 0) +
                  Line("README.TXT", ".....", 0) + Line("SUB/X.TXT", "......", 0) +
                  Line("SUB~1/X.TXT", "....", 0) + Line(utf8Name, "...", 0));
    // Entries of files alone, as the first readers have them: no folders, no extra fields.
    for (const ZipEntry& entry : listing.entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_NE(entry.name.back(), '/');
        EXPECT_EQ(entry.name.find('\\'), std::string::npos);
        EXPECT_EQ(entry.extraLength, 0);
        EXPECT_EQ(entry.versionNeeded, 10);
        EXPECT_EQ(entry.versionMadeBy, 10);
        EXPECT_EQ(entry.flags, 0);
        EXPECT_EQ(entry.externalAttributes, 0x20u);
    }
    ExpectReadersAccept(dir.Path(), "ARC.ZEK");

    TempDir out;
    out.Write("ARC.ZEK", dir.Read("ARC.ZEK"));
    out.MakeDir("tree");
    RunResult extract = RunProgram(unzekPath, {"--dirs", "ARC.ZEK", "tree"}, "", out.Path());
    EXPECT_EQ(extract.exitCode, 0) << extract.output << extract.errors;
    const std::map<std::string, std::string> restored = {
        {"tree/README.TXT", "read me\r\n"},
        {"tree/CHAPTE~1.TXT", report},
        {"tree/CHAPTE~2.TXT", "two"},
        {"tree/DOCS.TXT", Random(500, 2)},
        {"tree/DOCS/MANUAL.TXT", Prose(800, 3)},
        {"tree/DOCS/RELEAS~1.TXT", "notes"},
        {"tree/DOCS/DEEP/DEEPER/END.TXT", "the end"},
        {"tree/SUB/X.TXT", "upper"},
        {"tree/SUB~1/X.TXT", "lower"},
        {"tree/" + utf8Name, "utf-8"},
    };
    for (const auto& [name, content] : restored) {
        EXPECT_TRUE(out.Read(name) == content) << name;
    }
    EXPECT_FALSE(out.Exists("tree/DOCS/EMPTY")) << "a folder without files has no entry";
}

// Byte order of the whole names: "." (2Eh) before "/" (2Fh) before "0" (30h); the filespec's
// name is matched in every folder.
TEST(ZekpakRecurse, EntriesStandInTheOrderOfTheirWholeNames) {
    TempDir dir;
    dir.WriteAll({
        {"A0.TXT", "3"},
        {"A/B.TXT", "2"},
        {"A/C.DAT", "not a .TXT"},
        {"A.TXT", "1"},
        {"B/C/D.TXT", "4"},
        {"E/F.DAT", "in a folder without a .TXT"},
    });
    RunResult run = RunProgram(zekpakPath, {"-r", "ARC", "*.TXT"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + Line("A.TXT", "..........", 0) +
                              Line("A/B.TXT", "........", 0) + Line("A0.TXT", ".........", 0) +
                              Line("B/C/D.TXT", "......", 0));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(NamesOf(ReadZipListing(dir.Read("ARC.ZEK"))),
              (std::vector<std::string>{"A.TXT", "A/B.TXT", "A0.TXT", "B/C/D.TXT"}));

    // Without the option the folders below are not searched, as ever.
    run = RunProgram(zekpakPath, {"ARC2", "*.TXT"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + Line("A.TXT", "..........", 0) + Line("A0.TXT", ".........", 0));
}

// The arena holds some 4500 nodes; a tree's list is the host's memory.
TEST(ZekpakRecurse, TheListOfATreeIsNotBoundByTheArena) {
    TempDir dir;
    for (int i = 0; i < 6000; ++i) {
        dir.Write("many/F" + std::to_string(i), "");
    }
    RunResult run = RunProgram(zekpakPath, {"-r", "ARC"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 400);
    ZipListing listing = ReadZipListing(dir.Read("ARC.ZEK"));
    ASSERT_TRUE(listing.valid);
    EXPECT_EQ(listing.entries.size(), 6000u);
    EXPECT_EQ(listing.entries.front().name, "MANY/F0");
}

// A link to a folder above would lead round for ever: it is named and not followed; a link to
// a folder beside is a folder like any other.
TEST(ZekpakRecurse, ALinkBackToAFolderAboveIsSearchedOnce) {
    TempDir dir;
    dir.WriteAll({{"top/a/x.txt", "x"}, {"side/y.txt", "y"}});
    ASSERT_EQ(symlink("..", dir.PathOf("top/a/up").c_str()), 0);
    ASSERT_EQ(symlink("../../side", dir.PathOf("top/a/side").c_str()), 0);
    RunResult run = RunProgram(zekpakPath, {"-r", "ARC", "top\\*.*"}, "", dir.Path());
    EXPECT_EQ(run.errors,
              "zekpak: TOP\\A\\UP leads back to a folder above it, which is searched once\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(NamesOf(ReadZipListing(dir.Read("ARC.ZEK"))),
              (std::vector<std::string>{"A/SIDE/Y.TXT", "A/X.TXT"}));
}

// unzek and the readers of the era take names of at most 255 characters.
TEST(ZekpakRecurse, ANameLongerThan255CharactersIsLeftOut) {
    TempDir dir;
    std::string path;
    for (int level = 0; level < 27; ++level) {
        path += "FOLDER" + std::to_string(10 + level) + "/";  // 9 characters a level
    }
    dir.WriteAll({
        {path + "FIT.TXT", "243 + 7 characters"},
        {path + "LONGER.TXT", "243 + 10 characters"},
        {path + "ABCDEFGH.TXT", "243 + 12 characters: 255"},
        {path + "F/X.TXT", "245 + 5 characters"},
        {path + "FOLDER99/AB", "252 + 2 characters"},
        {path + "FOLDER99/X.TXT", "252 + 5 characters"},
        {path + "FOLDER99/LAST/X.TXT", "below a folder whose path has 257 characters"},
    });
    RunResult run = RunProgram(zekpakPath, {"-r", "ARC"}, "", dir.Path());
    std::string dosPath;
    for (char c : path) {
        dosPath += c == '/' ? '\\' : c;
    }
    EXPECT_EQ(run.errors,
              "zekpak: " + dosPath +
                  "FOLDER99\\X.TXT is left out: its name in the archive would have 257 "
                  "characters, and readers take 255\n"
                  "zekpak: the files below " +
                  dosPath +
                  "FOLDER99\\LAST are left out: their names in the archive would have more "
                  "than 255 characters\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(NamesOf(ReadZipListing(dir.Read("ARC.ZEK"))),
              (std::vector<std::string>{path + "ABCDEFGH.TXT", path + "F/X.TXT", path + "FIT.TXT",
                                        path + "FOLDER99/AB", path + "LONGER.TXT"}));
}

// The archive is never an input, in whatever folder of the tree it stands; a file found
// through two filespecs under one name is archived once, the later one.
TEST(ZekpakRecurse, TheArchiveIsLeftOutAndANameIsArchivedOnce) {
    TempDir dir;
    dir.WriteAll({{"a/x.txt", "from a"}, {"b/x.txt", "from b"}, {"b/keep/ARC.ZEK", ""}});
    RunResult run =
        RunProgram(zekpakPath, {"-r", "b\\keep\\ARC", "a\\*.*", "b\\*.*"}, "y\n", dir.Path());
    EXPECT_EQ(run.errors,
              "zekpak: a/x.txt and b/x.txt are both X.TXT: only b/x.txt goes into the archive\n");
    EXPECT_EQ(run.exitCode, 1);
    ZipListing listing = ReadZipListing(dir.Read("b/keep/ARC.ZEK"));
    EXPECT_EQ(NamesOf(listing), (std::vector<std::string>{"X.TXT"}));
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].uncompressedSize, 6u);
    EXPECT_EQ(listing.entries[0].crc32, Crc32Of("from b"));
}
