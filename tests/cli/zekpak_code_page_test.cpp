// zekpak and host names in UTF-8: a name the code page can spell is taken in it, upper-cased
// by the code page's case pairs, and stored as those bytes; any other name gets an alias.
// What it writes is read back by unzek, unzip and 7-Zip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/code_page_text.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/unzip_oracle.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;
const std::string unzekPath = UNZEK_PATH;
const std::string sevenZipPath = "/usr/bin/7zz";

// The names the archive's local headers hold, in their order, as bytes.
std::vector<std::string> StoredNames(const std::string& archive) {
    std::vector<std::string> names;
    for (size_t at = 0; at + 30 <= archive.size() && archive.compare(at, 4, "PK\x03\x04") == 0;) {
        uint16_t nameLength = Get16(archive, at + 26);
        names.push_back(archive.substr(at + 30, nameLength));
        at += size_t{30} + nameLength + Get16(archive, at + 28) + Get32(archive, at + 18);
    }
    return names;
}

// The archive passes the tests of unzip and 7-Zip, where they are installed.
void ExpectReadersPass(const TempDir& dir, const std::string& archive) {
    EntriesByUnzip(dir.Path(), archive);
    if (access(sevenZipPath.c_str(), X_OK) == 0) {
        RunResult run = RunProgram(sevenZipPath, {"t", archive}, "", dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

// The line of a stored file of one byte.
std::string Processed(const std::string& shownName, size_t length) {
    return "Processing " + shownName + " " + std::string(15 - length, '.') +
           " done (compression =  0%)\r\n";
}

}  // namespace

TEST(ZekpakCodePage, AUtf8NameIsTakenInTheCodePageWithItsCapitals) {
    TempDir dir;
    dir.Write("Märchen.txt", "m");
    dir.Write("café.txt", "c");
    RunResult run = RunProgram(zekpakPath, {"arc.zip"}, "", dir.Path());
    // 8Eh is Ä and 90h is É: CAFÉ.TXT before MÄRCHEN.TXT, by the bytes.
    EXPECT_EQ(run.output, zekpakBanner + Processed("CAFÉ.TXT", 8) + Processed("MÄRCHEN.TXT", 11));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StoredNames(dir.Read("ARC.ZIP")),
              (std::vector<std::string>{"CAF\x90.TXT", "M\x8ERCHEN.TXT"}));
    ExpectReadersPass(dir, "ARC.ZIP");

    TempDir out;
    out.Write("ARC.ZIP", dir.Read("ARC.ZIP"));
    run = RunProgram(unzekPath, {"ARC.ZIP"}, "", out.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: CAFÉ.TXT ... done\r\n" +
                              "Extracting: MÄRCHEN.TXT ... done\r\n");
    EXPECT_EQ(out.Read("MÄRCHEN.TXT"), "m");
    EXPECT_EQ(out.Read("CAFÉ.TXT"), "c");
}

// A character that the code page lacks, and a name that is no UTF-8, give an alias of the
// characters it can spell; where the code page has the character, the name is its own.
TEST(ZekpakCodePage, ANameTheCodePageCannotSpellGetsAnAlias) {
    struct AliasCase {
        std::vector<std::string> charset;
        std::string stored;  // the bytes the archive holds
        std::string shown;
    };
    const AliasCase cases[] = {
        {{}, "PREIS~1.TXT", "PREIS~1.TXT"},
        {{"--charset", "850"}, "PREIS~1.TXT", "PREIS~1.TXT"},
        {{"--charset", "858"}, "PREIS\xD5.TXT", "PREIS€.TXT"},  // 858 is 850 with the euro
    };
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.charset));
        TempDir dir;
        dir.Write("preis€.txt", "p");
        std::vector<std::string> args = c.charset;
        args.push_back("arc.zip");
        RunResult run = RunProgram(zekpakPath, args, "", dir.Path());
        EXPECT_EQ(run.output, zekpakBanner + Processed(c.shown, c.stored.size()));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(StoredNames(dir.Read("ARC.ZIP")), std::vector<std::string>{c.stored});
        ExpectReadersPass(dir, "ARC.ZIP");
        args.back() = "ARC.ZIP";
        args.insert(args.begin(), "-t");
        RunResult test = RunProgram(unzekPath, args, "", dir.Path());
        EXPECT_EQ(test.output,
                  "Testing: " + c.shown + " ... OK\r\nNo errors in 1 entry of ARC.ZIP.\r\n");
    }
    TempDir dir;
    dir.Write("caf\xE9.txt", "latin-1");  // E9h alone is no UTF-8
    RunResult run = RunProgram(zekpakPath, {"arc.zip"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + Processed("CAF~1.TXT", 9));
    EXPECT_EQ(StoredNames(dir.Read("ARC.ZIP")), std::vector<std::string>{"CAF~1.TXT"});
}

// Under raw a host name is its bytes, as ever: the two bytes of ä stand in the stored name.
TEST(ZekpakCodePage, RawTakesTheBytesAsTheyAre) {
    TempDir dir;
    dir.Write("Märchen.txt", "m");
    RunResult run = RunProgram(zekpakPath, {"--charset", "raw", "arc.zip"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing M\xC3\xA4RCHEN.TXT ... done (compression =  0%)\r\n");
    EXPECT_EQ(StoredNames(dir.Read("ARC.ZIP")), std::vector<std::string>{"M\xC3\xA4RCHEN.TXT"});
}

// Every character of the upper half of 437 in a host name, through zekpak and back through
// unzek. Each is stored as its byte. The eight lower-case letters that have a capital become
// that capital, whose own file has the name already: theirs is an alias of it. unzek then
// makes each file under the UTF-8 of the name stored.
TEST(ZekpakCodePage, EveryByteOf437GoesThroughBothPrograms) {
    const std::map<char, char> capitalOf = {
        {'\x84', '\x8E'}, {'\x82', '\x90'}, {'\x94', '\x99'}, {'\x81', '\x9A'},
        {'\x86', '\x8F'}, {'\x91', '\x92'}, {'\xA4', '\xA5'}, {'\x87', '\x80'},
    };
    TempDir dir;
    std::map<std::string, std::string> stored;  // the name stored: the name it was made from
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::string name = "X" + std::string(1, static_cast<char>(byte)) + ".TXT";
        dir.Write("IN/" + Utf8Of(name), name);
        auto capital = capitalOf.find(name[1]);
        stored[capital == capitalOf.end() ? name
                                          : "X" + std::string(1, capital->second) + "~1.TXT"] =
            name;
    }
    ASSERT_EQ(stored.size(), 128u);
    EXPECT_TRUE(dir.Exists("IN/X╬.TXT") && dir.Exists("IN/Xß.TXT"));  // CEh and E1h

    RunResult run = RunProgram(zekpakPath, {"BACK.ZIP", "IN/*.*"}, "", dir.Path());
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> names;
    for (const auto& [name, from] : stored) {
        names.push_back(name);  // in the order of the bytes, as the file list has them
    }
    EXPECT_EQ(StoredNames(dir.Read("BACK.ZIP")), names);
    ExpectReadersPass(dir, "BACK.ZIP");

    dir.MakeDir("OUT");
    run = RunProgram(unzekPath, {"BACK.ZIP", "OUT"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::set<std::string> made;
    for (const auto& [name, from] : stored) {
        made.insert(Utf8Of(name));
        EXPECT_EQ(dir.Read("OUT/" + Utf8Of(name)), from) << Utf8Of(name);
    }
    EXPECT_EQ(NamesIn(dir.PathOf("OUT")), made);
}

// unzek meets the same pairs as one name, as DOS did: of an archive's Xä.TXT and XÄ.TXT the
// second is the file the first made.
TEST(ZekpakCodePage, ALetterAndItsCapitalAreOneNameToUnzekToo) {
    TempDir dir;
    dir.Write("ARC.ZIP",
              ArchiveBuilder().Stored("X\x84.TXT", "small").Stored("X\x8E.TXT", "capital").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "n\n", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: Xä.TXT ... done\r\n" +
                              "WARNING: XÄ.TXT already exists.  Overwrite (Y/N)? n\r\n");
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"ARC.ZIP", "Xä.TXT"}));
}

// An archive named beyond ASCII: made under its name with the code page's capitals, asked
// about by the name as typed and upper-cased (a-z only), and never its own input; the
// temporary file a stopped run left beside it is named on standard error and left out. Two
// files of one DOS name are named by their host names.
TEST(ZekpakCodePage, AnArchiveNamedInTheCodePageAndTheLinesAboutHostFiles) {
    TempDir dir;
    dir.Write("a.txt", "a");
    RunResult run = RunProgram(zekpakPath, {"märchen.zip"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + Processed("A.TXT", 5));
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"a.txt", "MÄRCHEN.ZIP"}));

    dir.Write(".MÄRCHEN.ZIP.4242-1.tmp", "left by a run that was killed");
    run = RunProgram(zekpakPath, {"märchen.zip"}, "y\n", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "MäRCHEN.ZIP already exists!  Overwrite it (Y/N, Enter=N)? y\r\n\r\n" +
                  Processed("A.TXT", 5));
    EXPECT_EQ(run.errors,
              "zekpak: .MÄRCHEN.ZIP.4242-1.tmp is left out: it is the temporary file of a run "
              "that made MäRCHEN.ZIP and was stopped before it ended\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StoredNames(dir.Read("MÄRCHEN.ZIP")), std::vector<std::string>{"A.TXT"});

    dir.Write("d1/café.txt", "first");
    dir.Write("d2/CAFÉ.TXT", "second");
    run = RunProgram(zekpakPath, {"two.zip", "d1/*.*", "d2/*.*"}, "", dir.Path());
    EXPECT_EQ(run.errors,
              "zekpak: d1/café.txt and d2/CAFÉ.TXT are both CAFÉ.TXT: only d2/CAFÉ.TXT goes into "
              "the archive\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(StoredNames(dir.Read("TWO.ZIP")), std::vector<std::string>{"CAF\x90.TXT"});
}
