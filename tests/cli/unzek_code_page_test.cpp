// unzek and names in a DOS code page, as a user on a UTF-8 system meets them: the files it
// makes are named by the characters, the console, the listing, the test and standard error
// show them, what the user types is read in the code page, and --charset picks the page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/expect_files.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;
const std::string listHead =
    "    Length  Method              Size  Saved  Date        Time   CRC-32    Name\r\n"
    "----------  -------------  ----------  -----  ----------  -----  --------  ----\r\n";
const std::string listRule =
    "----------                 ----------  -----                             ----\r\n";

// A stored entry's line in the listing, dated 1980-01-01 00:00.
std::string ListLine(const std::string& content, const std::string& shownName) {
    char text[200];
    std::snprintf(text, sizeof text, "%10zu  %-13s  %10zu  %4d%%  1980-01-01  00:00  %08X  ",
                  content.size(), "Stored", content.size(), 0, Crc32Of(content));
    return text + shownName + "\r\n";
}

struct NamedEntry {
    std::string stored;  // the bytes of the name in the archive
    std::string shown;   // the name in UTF-8, on the console and on disk
};

// Names of code page 437: accented letters, box drawing, E1h (sharp s) and FFh (no-break
// space).
const std::vector<NamedEntry> names437 = {
    {"M\x84RCHEN.TXT", "MäRCHEN.TXT"},
    {"CAF\x82.TXT", "CAFé.TXT"},
    {"\xC9\xCD\xCD\xBB.TXT", "╔══╗.TXT"},
    {"STRA\xE1"
     "E.TXT",
     "STRAßE.TXT"},
    {"END\xFF.TXT", "END\xC2\xA0.TXT"},
};

std::string ArchiveOf(const std::vector<NamedEntry>& names) {
    ArchiveBuilder builder;
    for (const NamedEntry& name : names) {
        builder.Stored(name.stored, "content of " + name.shown);
    }
    return builder.Bytes();
}

}  // namespace

TEST(UnzekCodePage, NamesIn437AreExtractedListedAndTestedAsTheirCharacters) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveOf(names437));
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
    std::string expected = unzekBanner;
    std::set<std::string> files = {"ARC.ZIP"};
    for (const NamedEntry& name : names437) {
        expected += "Extracting: " + name.shown + " ... done\r\n";
        files.insert(name.shown);
        EXPECT_EQ(dir.Read(name.shown), "content of " + name.shown);
    }
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(NamesIn(dir.Path()), files);

    RunResult list = RunProgram(unzekPath, {"--list", "ARC.ZIP"}, "", dir.Path());
    std::string listing = listHead;
    size_t total = 0;
    for (const NamedEntry& name : names437) {
        listing += ListLine("content of " + name.shown, name.shown);
        total += ("content of " + name.shown).size();
    }
    char totals[200];
    std::snprintf(totals, sizeof totals,
                  "%10zu                 %10zu     0%%                             5 entries\r\n",
                  total, total);
    EXPECT_EQ(list.output, listing + listRule + totals);

    RunResult test = RunProgram(unzekPath, {"-t", "ARC.ZIP"}, "", dir.Path());
    std::string tested;
    for (const NamedEntry& name : names437) {
        tested += "Testing: " + name.shown + " ... OK\r\n";
    }
    EXPECT_EQ(test.output, tested + "No errors in 5 entries of ARC.ZIP.\r\n");
}

// The same bytes are other characters in another code page; raw keeps them as they are.
TEST(UnzekCodePage, CharsetPicksTheCodePageAndRawKeepsTheBytes) {
    struct CharsetCase {
        std::vector<std::string> charset;
        std::vector<NamedEntry> names;
    };
    const CharsetCase cases[] = {
        {{}, {{"S\x9DREN.TXT", "S¥REN.TXT"}, {"S\xC7O.TXT", "S╟O.TXT"}}},
        {{"--charset", "850"}, {{"S\x9DREN.TXT", "SØREN.TXT"}, {"S\xC7O.TXT", "SÃO.TXT"}}},
        {{"--charset", "CP850"}, {{"S\x9DREN.TXT", "SØREN.TXT"}}},
        {{"--charset", "ibm850"}, {{"S\x9DREN.TXT", "SØREN.TXT"}}},
        {{"--charset", "866"},
         {{"\x8C\x8E\x91\x8A\x82\x80.TXT", "МОСКВА.TXT"},
          {"\xAF\xE0\xA8\xA2\xA5\xE2.TXT", "привет.TXT"}}},
        {{"--charset", "437"}, {{"CAF\x82.TXT", "CAFé.TXT"}}},
        {{"--charset", "raw"},
         {{"CAF\x82.TXT", "CAF\x82.TXT"}, {"M\xC3\xA4.TXT", "M\xC3\xA4.TXT"}}},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.charset));
        TempDir dir;
        dir.Write("ARC.ZIP", ArchiveOf(c.names));
        std::vector<std::string> args = c.charset;
        args.push_back("ARC.ZIP");
        RunResult run = RunProgram(unzekPath, args, "", dir.Path());
        std::string expected = unzekBanner;
        for (const NamedEntry& name : c.names) {
            expected += "Extracting: " + name.shown + " ... done\r\n";
            EXPECT_EQ(dir.Read(name.shown), "content of " + name.shown);
        }
        EXPECT_EQ(run.output, expected);
        EXPECT_EQ(run.exitCode, 0);
        args.insert(args.end() - 1, "-t");
        RunResult test = RunProgram(unzekPath, args, "", dir.Path());
        for (const NamedEntry& name : c.names) {
            EXPECT_NE(test.output.find("Testing: " + name.shown + " ... OK\r\n"), std::string::npos)
                << test.output;
        }
    }
}

TEST(UnzekCodePage, AnUnknownCodePageIsRefused) {
    const std::string refusal =
        " for --charset: give a single-byte DOS code page that iconv knows (437, 850, 852, 866, "
        "...) or raw\n";
    struct Refused {
        const char* typed;
        const char* shown;  // each "/" of a word is a "\\" to the programs
    };
    // Not single-byte, not ASCII below 80h, no code page at all, or no plain name.
    const Refused refused[] = {{"bogus", "bogus"},
                               {"UTF-8", "UTF-8"},
                               {"CP932", "CP932"},
                               {"CP037", "CP037"},
                               {"ASCII", "ASCII"},
                               {"1", "1"},
                               {"437//TRANSLIT", "437\\\\TRANSLIT"}};
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveOf(names437));
    for (const Refused& name : refused) {
        SCOPED_TRACE(name.typed);
        RunResult run = RunProgram(unzekPath, {"--charset", name.typed, "ARC.ZIP"}, "", dir.Path());
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "unzek: unknown code page " + std::string(name.shown) + refusal);
        EXPECT_EQ(run.exitCode, 10);
        EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"ARC.ZIP"});
    }
    RunResult run = RunProgram(unzekPath, {"--charset"}, "", dir.Path());
    EXPECT_EQ(run.errors, "unzek: --charset needs a code page: 437, 850, 866, ... or raw\n");
    EXPECT_EQ(run.exitCode, 10);
}

// The question, the links and the special files are looked up by the name on disk, the
// UTF-8 one: as spelled, then with the code page's case ignored.
TEST(UnzekCodePage, AnExistingFileIsFoundByItsCharacters) {
    const std::string archive = ArchiveBuilder().Stored("CAF\x82.TXT", "new").Bytes();
    const std::string question = "WARNING: CAFé.TXT already exists.  Overwrite (Y/N)? ";
    {
        TempDir dir;
        dir.Write("ARC.ZIP", archive);
        dir.Write("CAFé.TXT", "old");
        RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "n\n", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + question + "n\r\n");
        EXPECT_EQ(dir.Read("CAFé.TXT"), "old");
    }
    {
        // é (82h) and É (90h) are a pair of code page 437: café.txt is the entry's file.
        TempDir dir;
        dir.Write("ARC.ZIP", archive);
        dir.Write("café.txt", "old");
        RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "y\n", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + question + "y\r\nExtracting: CAFé.TXT ... done\r\n");
        EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"ARC.ZIP", "café.txt"}));
        EXPECT_EQ(dir.Read("café.txt"), "new");
    }
    {
        // A link under the name is replaced, and what it leads to stays as it was.
        TempDir dir;
        dir.Write("ARC.ZIP", archive);
        dir.Write("KEEP.TXT", "kept");
        ASSERT_EQ(symlink("KEEP.TXT", dir.PathOf("CAFé.TXT").c_str()), 0);
        RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "y\n", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + question + "y\r\nExtracting: CAFé.TXT ... done\r\n");
        struct stat info {};
        ASSERT_EQ(lstat(dir.PathOf("CAFé.TXT").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(dir.Read("CAFé.TXT"), "new");
        EXPECT_EQ(dir.Read("KEEP.TXT"), "kept");
    }
    {
        // A FIFO under the name is asked about and never opened.
        TempDir dir;
        dir.Write("ARC.ZIP", archive);
        ASSERT_EQ(mkfifo(dir.PathOf("CAFé.TXT").c_str(), 0644), 0);
        RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "n\n", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + question + "n\r\n");
        struct stat info {};
        ASSERT_EQ(lstat(dir.PathOf("CAFé.TXT").c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

// --dirs makes the folders of a name by their characters too; control bytes keep their
// rules: "?" on the console, the byte itself in the name on disk.
TEST(UnzekCodePage, FoldersAndControlBytes) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder()
                             .Stored("M\x9ALL\\B\x84R.TXT", "deep")
                             .Stored("A\x01\x82.TXT", "control")
                             .Bytes());
    RunResult run = RunProgram(unzekPath, {"--dirs", "ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: MÜLL\\BäR.TXT ... done\r\n" +
                              "Extracting: A?é.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("MÜLL/BäR.TXT"), "deep");
    EXPECT_EQ(dir.Read("A\x01é.TXT"), "control");
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"ARC.ZIP", "MÜLL", "A\x01é.TXT"}));
}

// Standard error names entries, filespecs and the archive as the console does.
TEST(UnzekCodePage, StandardErrorShowsTheCharacters) {
    TempDir dir;
    EntrySpec cut = EntryOf("CAF\x82.TXT", 0, 0, "ab", "abcde");
    dir.Write("äR.ZIP", ArchiveBuilder().Entry(cut).Bytes());
    RunResult run = RunProgram(unzekPath, {"-t", "äR.ZIP", "*.*", "ÿ.TXT"}, "", dir.Path());
    EXPECT_EQ(run.errors,
              "unzek: ÿ.TXT: no entry of äR.ZIP matches it, and there is no folder of that name "
              "either\n");
    EXPECT_NE(run.output.find("Testing: CAFé.TXT ... fails CRC check!"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\r\n1 of 1 entry not intact or not tested in äR.ZIP.\r\n"),
              std::string::npos)
        << run.output;
    run = RunProgram(unzekPath, {"äR.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.errors, "unzek: CAFé.TXT: not intact: its data end after 2 of its 5 bytes\n");
    run = RunProgram(unzekPath, {"nothing.zip"}, "", dir.Path());
    EXPECT_EQ(run.errors, "unzek: cannot open the archive NOTHING.ZIP\n");
}

// What the user types is read in the code page: a filespec selects by the characters, and a
// folder is the output path by its own name. A word the code page cannot spell stands by the
// 8.3 name of what it names; one that names nothing is refused.
TEST(UnzekCodePage, TypedWordsAreReadInTheCodePage) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveOf(names437));
    dir.MakeDir("Müll");
    RunResult run =
        RunProgram(unzekPath, {"ARC.ZIP", "Müll", "café.txt", "m?rchen.*"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: Müll\\MäRCHEN.TXT ... done\r\n" +
                              "Extracting: Müll\\CAFé.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(NamesIn(dir.PathOf("Müll")), (std::set<std::string>{"MäRCHEN.TXT", "CAFé.TXT"}));

    dir.MakeDir("中文");
    run = RunProgram(unzekPath, {"ARC.ZIP", "中文", "caf*.*"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: ~1\\CAFé.TXT ... done\r\n");
    EXPECT_EQ(dir.Read("中文/CAFé.TXT"), "content of CAFé.TXT");

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"中.zip"}, {"ARC.ZIP", "中*.txt"}}) {
        SCOPED_TRACE(args.back());
        run = RunProgram(unzekPath, args, "", dir.Path());
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "unzek: " + args.back() +
                                  ": code page 437 cannot spell it, and it names no file or "
                                  "folder whose 8.3 name could stand for it; --charset raw takes "
                                  "it as it is\n");
        EXPECT_EQ(run.exitCode, 10);
    }
    // Under raw the word is its bytes, as ever.
    run = RunProgram(unzekPath, {"--charset", "raw", "中.zip"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "File Not Found\r\n");
    EXPECT_EQ(run.exitCode, 2);
}

// A key typed as a character of the code page is that character, shown as the question's
// answer.
TEST(UnzekCodePage, AKeyIsACharacterOfTheCodePage) {
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "new").Bytes());
    dir.Write("A.TXT", "old");
    for (const char* key : {"é", "€"}) {
        SCOPED_TRACE(key);
        RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, std::string(key) + "\n", dir.Path());
        // € is no character of 437: the key is "?".
        std::string shown = std::string(key) == "é" ? "é" : "?";
        EXPECT_EQ(run.output, unzekBanner + "WARNING: A.TXT already exists.  Overwrite (Y/N)? " +
                                  shown + "\r\n");
        EXPECT_EQ(dir.Read("A.TXT"), "old");
    }
}

// The archive's comment follows the listing, its line ends those of the console, its
// characters those of the code page; extraction and testing show nothing of it.
TEST(UnzekCodePage, TheListingShowsTheCommentAfterTheTotals) {
    const std::string comment =
        "Welcome to the \x82lite BBS \xC4\xC4\r\nCall 555-1234\n\tTabbed\rLast\x1B[5m\x1A"
        "after the end of the text";
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Comment(comment).Bytes());
    RunResult run = RunProgram(unzekPath, {"-l", "ARC.ZIP"}, "", dir.Path());
    char totals[200];
    std::snprintf(totals, sizeof totals,
                  "%10d                 %10d     0%%                             1 entry\r\n", 1,
                  1);
    EXPECT_EQ(run.output, listHead + ListLine("a", "A.TXT") + listRule + totals +
                              "\r\nWelcome to the élite BBS ──\r\nCall 555-1234\r\n"
                              "        Tabbed\r\nLast?[5m\r\n");
    EXPECT_EQ(run.exitCode, 0);

    run = RunProgram(unzekPath, {"--charset", "raw", "-l", "ARC.ZIP"}, "", dir.Path());
    EXPECT_NE(run.output.find("\r\nWelcome to the \x82lite BBS \xC4\xC4\r\n"), std::string::npos);

    run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ... done\r\n");
    run = RunProgram(unzekPath, {"-t", "ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, "Testing: A.TXT ... OK\r\nNo errors in 1 entry of ARC.ZIP.\r\n");

    // A comment of one line without a line end is ended; none at all adds nothing.
    dir.Write("ONE.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Comment("one line").Bytes());
    run = RunProgram(unzekPath, {"-l", "ONE.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output,
              listHead + ListLine("a", "A.TXT") + listRule + totals + "\r\none line\r\n");
    dir.Write("NONE.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Bytes());
    run = RunProgram(unzekPath, {"-l", "NONE.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, listHead + ListLine("a", "A.TXT") + listRule + totals);
}

// A later writer marks a UTF-8 name with flag bit 11: such a name is taken in the code page,
// and so comes back as itself. One with a character the code page lacks stays as its bytes,
// which --charset raw writes as they are.
TEST(UnzekCodePage, ANameMarkedUtf8IsTakenInTheCodePage) {
    EntrySpec marked = EntryOf("Märchen.txt", 0, 0x0800, "m", "m");
    EntrySpec foreign = EntryOf("中.txt", 0, 0x0800, "z", "z");
    TempDir dir;
    dir.Write("ARC.ZIP", ArchiveBuilder().Entry(marked).Entry(foreign).Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: Märchen.txt ... done\r\n" +
                              "Extracting: Σ╕¡.txt ... done\r\n");
    EXPECT_EQ(dir.Read("Märchen.txt"), "m");
    EXPECT_EQ(dir.Read("Σ╕¡.txt"), "z");
    TempDir raw;
    raw.Write("ARC.ZIP", dir.Read("ARC.ZIP"));
    run = RunProgram(unzekPath, {"--charset", "raw", "ARC.ZIP"}, "", raw.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: Märchen.txt ... done\r\n" +
                              "Extracting: 中.txt ... done\r\n");
    EXPECT_EQ(raw.Read("中.txt"), "z");
}
