// unzek extracting entries, as a user runs it: console text byte for byte, exit codes and
// the files left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "support/archive_builder.h"
#include "support/expect_files.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;

// Packs each code with the width its caller gives, since the widths are part of the stream and
// nothing here derives them. Shrunk data start with 9-bit codes, so two codes are 18 bits and fill
// three bytes.
std::string Shrunk(const std::vector<std::pair<uint32_t, unsigned>>& codes) {
    BitWriter bits;
    for (const auto& [value, width] : codes) {
        bits.Put(value, width);
    }
    return bits.Bytes();
}

// The data are the compressed bytes as they stand in the archive; the entry's CRC-32 and size are
// taken from the content. A test that needs a damaged or unusual header changes the returned
// fields afterwards.
EntrySpec Entry(const std::string& name, uint16_t method, const std::string& data,
                const std::string& content) {
    return EntryOf(name, method, 0, data, content);
}

// One run of the program and the state of the folder around it. The rows are filled by position,
// so a new member in the middle shifts the values of every row.
struct ExtractCase {
    const char* what;
    std::string archive;
    std::vector<std::string> args;
    // Standard input: the answers to the overwrite questions, one line each. When it runs out, a
    // question counts as answered with no.
    std::string input;
    std::string expected;  // after the banner
    // Stays 0 when the user declines an overwrite; it is 1 when an entry could not be written, was
    // skipped for its method or encryption, or failed its CRC check, even though the entries
    // behind it were still extracted.
    int exitCode;
    std::map<std::string, std::string> before;  // files made first ("/" at the end: a folder)
    std::map<std::string, std::string> after;   // files and their content afterwards
    std::vector<std::string> absent;            // names that must not exist afterwards
};

std::vector<ExtractCase> ExtractCases() {
    // Code 257 is the first free one and is used here before it is complete: it stands for the
    // previous string plus that string's own first character. So 65 gives A, 257 gives AA, and the
    // entry is AAA.
    const std::string aaa = Shrunk({{65, 9}, {257, 9}});
    EntrySpec unknown = Entry("A.TXT", 7, "xyz", "abc");
    EntrySpec encrypted = Entry("A.TXT", 0, "abc", "abc");
    // Flag bit 0 marks an entry as encrypted. The data are left plain, as the entry is to be
    // skipped without being read.
    encrypted.flags = 1;
    EntrySpec badCrc = Entry("A.TXT", 0, "hello", "hello");
    // Only the stored checksum is wrong, so the file is still written in full and the warning
    // shows 00000000h beside the calculated value.
    badCrc.crc32 = 0;
    EntrySpec cutShort = Entry("A.TXT", 0, "ab", "abcd");
    // The header promises four bytes where two follow. The row also leaves out the central
    // directory, so that the archive really ends after "ab" and no later bytes are taken for the
    // missing ones.
    cutShort.compressedSize = 4;
    // Some rows pin an order of steps. The unknown method is met after the overwrite question but
    // before the old file is touched, so "old" survives a y. A folder in the way is asked about
    // like a file and fails only on opening. The row with 8192 bytes ends its data exactly where
    // the output buffer is full, and the empty entry must still create a file.
    return {
        {"a stored and a shrunk entry into an output folder",
         ArchiveBuilder().Stored("A.TXT", "hello").Entry(Entry("B.TXT", 1, aaa, "AAA")).Bytes(),
         {"ARC", "OUT"},
         "",
         "Extracting: OUT\\A.TXT ... done\r\nExtracting: OUT\\B.TXT ... done\r\n",
         0,
         {{"OUT/", ""}},
         {{"OUT/A.TXT", "hello"}, {"OUT/B.TXT", "AAA"}},
         {}},
        {"overwrite answered y",
         ArchiveBuilder().Stored("A.TXT", "new").Bytes(),
         {"ARC.ZEK"},
         "y\n",
         "WARNING: A.TXT already exists.  Overwrite (Y/N)? y\r\nExtracting: A.TXT ... done\r\n",
         0,
         {{"A.TXT", "old"}},
         {{"A.TXT", "new"}},
         {}},
        {"overwrite answered Y",
         ArchiveBuilder().Stored("A.TXT", "new").Bytes(),
         {"ARC.ZEK"},
         "Y\n",
         "WARNING: A.TXT already exists.  Overwrite (Y/N)? Y\r\nExtracting: A.TXT ... done\r\n",
         0,
         {{"A.TXT", "old"}},
         {{"A.TXT", "new"}},
         {}},
        {"overwrite answered n",
         ArchiveBuilder().Stored("A.TXT", "new").Bytes(),
         {"ARC.ZEK"},
         "n\n",
         "WARNING: A.TXT already exists.  Overwrite (Y/N)? n\r\n",
         0,
         {{"A.TXT", "old"}},
         {{"A.TXT", "old"}},
         {}},
        {"overwrite answered with Enter",
         ArchiveBuilder().Stored("A.TXT", "new").Stored("B.TXT", "b").Bytes(),
         {"ARC.ZEK"},
         "\n",
         "WARNING: A.TXT already exists.  Overwrite (Y/N)? \r\nExtracting: B.TXT ... done\r\n",
         0,
         {{"A.TXT", "old"}},
         {{"A.TXT", "old"}, {"B.TXT", "b"}},
         {}},
        {"overwrite at the end of the input",
         ArchiveBuilder().Stored("A.TXT", "new").Stored("B.TXT", "b").Bytes(),
         {"ARC.ZEK"},
         "y\n",
         "WARNING: A.TXT already exists.  Overwrite (Y/N)? y\r\nExtracting: A.TXT ... done\r\n"
         "WARNING: B.TXT already exists.  Overwrite (Y/N)? \r\n",
         0,
         {{"A.TXT", "old"}, {"B.TXT", "old"}},
         {{"A.TXT", "new"}, {"B.TXT", "old"}},
         {}},
        {"a folder in the way",
         ArchiveBuilder().Stored("SUB", "x").Bytes(),
         {"ARC.ZEK"},
         "y\n",
         "WARNING: SUB already exists.  Overwrite (Y/N)? y\r\nAccess Denied\r\n"
         "Could not open output file SUB!  Skipping to next file ...\r\n",
         1,
         {{"SUB/", ""}},
         {},
         {}},
        {"a name below an existing folder",
         ArchiveBuilder().Stored("SUB/A.TXT", "a").Bytes(),
         {"ARC.ZEK"},
         "",
         "Extracting: SUB/A.TXT ... done\r\n",
         0,
         {{"SUB/", ""}},
         {{"SUB/A.TXT", "a"}},
         {}},
        {"a name below a missing folder",
         ArchiveBuilder().Stored("SUB/A.TXT", "a").Stored("B.TXT", "b").Bytes(),
         {"ARC.ZEK"},
         "",
         "Path Not Found\r\nCould not open output file SUB/A.TXT!  Skipping to next file ...\r\n"
         "Extracting: B.TXT ... done\r\n",
         1,
         {},
         {{"B.TXT", "b"}},
         {"SUB"}},
        {"the CRC warning keeps the last percentage on the line",
         ArchiveBuilder().Entry(badCrc).Bytes(),
         {"ARC.ZEK"},
         "",
         "Extracting: A.TXT ... 80%\r\nWARNING: File A.TXT fails CRC check!\r\n"
         "   Stored CRC = 00000000h   Calculated CRC = 3610A686h\r\n done\r\n",
         1,
         {},
         {{"A.TXT", "hello"}},
         {}},
        {"an unknown method creates nothing and destroys nothing",
         ArchiveBuilder().Entry(unknown).Stored("B.TXT", "b").Bytes(),
         {"ARC.ZEK"},
         "y\n",
         "WARNING: A.TXT already exists.  Overwrite (Y/N)? y\r\n"
         "Extracting: A.TXT ...    Unknown compression method used on A.TXT\r\n"
         "Skipping A.TXT ...\r\n done\r\nExtracting: B.TXT ... done\r\n",
         1,
         {{"A.TXT", "old"}},
         {{"A.TXT", "old"}, {"B.TXT", "b"}},
         {}},
        {"an unknown method with nothing in the way",
         ArchiveBuilder().Entry(unknown).Bytes(),
         {"ARC.ZEK"},
         "",
         "Extracting: A.TXT ...    Unknown compression method used on A.TXT\r\n"
         "Skipping A.TXT ...\r\n done\r\n",
         1,
         {},
         {},
         {"A.TXT"}},
        {"an encrypted entry is skipped",
         ArchiveBuilder().Entry(encrypted).Stored("B.TXT", "b").Bytes(),
         {"ARC.ZEK"},
         "",
         "Extracting: A.TXT ...    Skipping A.TXT ...\r\n done\r\nExtracting: B.TXT ... done\r\n",
         1,
         {},
         {{"B.TXT", "b"}},
         {"A.TXT"}},
        {"a stored entry cut short by the end of the archive",
         ArchiveBuilder().Entry(cutShort).WithoutCentralDirectory().Bytes(),
         {"ARC.ZEK"},
         "",
         "Extracting: A.TXT ... 75%\r\nWARNING: File A.TXT fails CRC check!\r\n"
         "   Stored CRC = ED82CD11h   Calculated CRC = 9E83486Dh\r\n done\r\n",
         1,
         {},
         {{"A.TXT", "ab"}},
         {}},
        {"an empty entry",
         ArchiveBuilder().Stored("E.DAT", "").Bytes(),
         {"ARC.ZEK"},
         "",
         "Extracting: E.DAT ... done\r\n",
         0,
         {},
         {{"E.DAT", ""}},
         {}},
        {"exactly one output buffer",
         ArchiveBuilder().Stored("F.DAT", std::string(8192, 'f')).Bytes(),
         {"ARC.ZEK"},
         "",
         "Extracting: F.DAT ... done\r\n",
         0,
         {},
         {{"F.DAT", std::string(8192, 'f')}},
         {}},
        {"only the selected entries",
         ArchiveBuilder().Stored("A.TXT", "a").Stored("B.DAT", "b").Stored("C.TXT", "c").Bytes(),
         {"ARC.ZEK", "*.TXT"},
         "",
         "Extracting: A.TXT ... done\r\nExtracting: C.TXT ... done\r\n",
         0,
         {},
         {{"A.TXT", "a"}, {"C.TXT", "c"}},
         {"B.DAT"}},
    };
}

}  // namespace

// The archive is always written as ARC.ZEK, also for the row that types just ARC and so relies on
// the program adding the extension.
TEST(UnzekCommandLine, ExtractsAsTheTableSays) {
    for (const ExtractCase& c : ExtractCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("ARC.ZEK", c.archive);
        dir.WriteAll(c.before);
        RunResult run = RunProgram(unzekPath, c.args, c.input, dir.Path());
        EXPECT_EQ(run.output, unzekBanner + c.expected);
        EXPECT_EQ(run.exitCode, c.exitCode);
        ExpectFiles(dir, c.after, c.absent);
    }
}

// Names that start at the root, name a drive or climb with ".." must be refused, and the walk must
// go on to the next entry.
TEST(UnzekCommandLine, UnsafeNamesStayInsideTheArchive) {
    struct UnsafeCase {
        std::string name, fileSpec;
    };
    // Each filespec is chosen to select its entry, so that the refusal comes from the name and not
    // from the entry being passed over.
    const UnsafeCase cases[] = {
        {"\\X.TXT", "\\*.*"},
        {"/X.TXT", "*.*"},
        {"C:X.TXT", "*.*"},
        {"..\\X.TXT", "..\\*.*"},
        {"A\\..\\..\\X.TXT", "..\\*.*"},
        {"A/../../X.TXT", "*.*"},
    };
    for (const UnsafeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The program runs one level down, so a name that climbs out of work would land in the
        // temporary folder, where it can be looked for. The folder A exists so that A\..\..\X.TXT
        // cannot fail merely because A is missing.
        dir.MakeDir("work/A");
        dir.Write("work/ARC.ZEK",
                  ArchiveBuilder().Stored(c.name, "evil").Stored("OK.TXT", "ok").Bytes());
        RunResult run =
            RunProgram(unzekPath, {"ARC.ZEK", c.fileSpec, "OK.TXT"}, "", dir.PathOf("work"));
        // No "Path Not Found" or "Access Denied" line comes first, unlike when opening a file
        // fails in the table's rows.
        EXPECT_EQ(run.output, unzekBanner + "Could not open output file " + c.name +
                                  "!  Skipping to next file ...\r\n"
                                  "Extracting: OK.TXT ... done\r\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(dir.Exists("X.TXT"));
        // Dropping the drive or the leading path and extracting the rest would leave the file
        // here, which is not accepted either.
        EXPECT_FALSE(dir.Exists("work/X.TXT"));
        EXPECT_FALSE(dir.Exists("/X.TXT"));
        EXPECT_EQ(dir.Read("work/OK.TXT"), "ok");
    }
}

// ESC [2J clears the screen of a terminal. The console shows the ESC as "?", while the file on
// disk keeps the byte, so the two names are checked separately.
TEST(UnzekCommandLine, NamesThatWouldDriveTheTerminalArePrintedSafely) {
    TempDir dir;
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored("A\x1b[2J.TXT", "a").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: A?[2J.TXT ... done\r\n");
    EXPECT_EQ(dir.Read("A\x1b[2J.TXT"), "a");
}

// Folder, separator and name make 200 + 1 + 64 = 265 characters. A path cut at 255 would lose its
// last ten, extension included, and name another file. Each part alone stays below the 255 bytes
// that common file systems allow for one name.
TEST(UnzekCommandLine, AnOutputPathPastTheLimitIsNeverCut) {
    TempDir dir;
    std::string folder(200, 'D');
    dir.MakeDir(folder);
    std::string name = std::string(60, 'N') + ".TXT";
    dir.Write("ARC.ZEK", ArchiveBuilder().Stored(name, "n").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK", folder}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: " + folder + "\\" + name + " ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read(folder + "/" + name), "n");
}

// The packed date and time become the file's, taken as local time (UTC here); fields out of
// range are brought into range.
TEST(UnzekCommandLine, RestoresTheEntryDateAndTime) {
    struct DateCase {
        const char* what;
        uint16_t modDate, modTime;
        time_t expected;
    };
    // The date holds the years since 1980 from bit 9, the month from bit 5 and the day; the time
    // holds the hour from bit 11, the minute from bit 5 and the seconds halved, so 3 means 6
    // seconds. In the second case month and day 0 become 1, hour 31 becomes 23, minute 63 becomes
    // 59 and 62 seconds become 58.
    const DateCase cases[] = {
        {"2001-02-03 04:05:06", ((2001 - 1980) << 9) | (2 << 5) | 3, (4 << 11) | (5 << 5) | 3,
         981173106},
        {"1990, month 0, day 0, 31:63:62", (10 << 9) | (0 << 5) | 0, (31 << 11) | (63 << 5) | 31,
         631238398},  // 1990-01-01 23:59:58
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        EntrySpec spec = Entry("A.TXT", 0, "a", "a");
        spec.modDate = c.modDate;
        spec.modTime = c.modTime;
        dir.Write("ARC.ZEK", ArchiveBuilder().Entry(spec).Bytes());
        RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
        EXPECT_EQ(run.exitCode, 0);
        struct stat info {};
        // Without the file there is no time to compare, so a failure here ends the test and the
        // remaining cases do not run.
        ASSERT_EQ(stat(dir.PathOf("A.TXT").c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, c.expected);
    }
}

// In shrunk data 256 announces a control code: 1 widens the codes, 2 clears part of the table. The
// 3 is neither, so the program reports it, waits for a key, which the input line supplies, and
// goes on with 66. The three codes up to there take 27 bits and reach into the fourth of five
// bytes; the three bytes before it make the 60%.
TEST(UnzekCommandLine, ShrunkEntryWithAnUnknownControlCodeAsksForAKey) {
    TempDir dir;
    std::string stream = Shrunk({{65, 9}, {256, 9}, {3, 9}, {66, 9}});
    dir.Write("ARC.ZEK", ArchiveBuilder().Entry(Entry("A.TXT", 1, stream, "AB")).Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "\n", dir.Path());
    EXPECT_EQ(run.output, unzekBanner +
                              "Extracting: A.TXT ... 60%\r\n"
                              "Encountered code 256 not followed by 1 or 2!\r\n\r\n"
                              "Press a key to continue ...\r\n done\r\n");
    // The odd code adds nothing to the output, so "AB" matches its CRC-32 and the run counts as a
    // success.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("A.TXT"), "AB");
}

// The entry's 197 compressed bytes are 192 of counts, two of content and three spare. Decoding
// stops once the two bytes of the entry are out, so the next header is found only by going on from
// the compressed size, not from where the decoder stopped.
TEST(UnzekCommandLine, BytesAMethodLeavesAreSkippedBeforeTheNextHeader) {
    // A reduced entry with every follower set empty: 256 six-bit zero counts, then each
    // byte plain; three spare bytes follow the two that make the entry.
    std::string reduced(192, '\0');
    reduced += "AB";
    reduced += "xyz";
    TempDir dir;
    dir.Write(
        "ARC.ZEK",
        ArchiveBuilder().Entry(Entry("R.TXT", 2, reduced, "AB")).Stored("S.TXT", "stored").Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(run.output,
              unzekBanner + "Extracting: R.TXT ... done\r\nExtracting: S.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("R.TXT"), "AB");
    EXPECT_EQ(dir.Read("S.TXT"), "stored");
}
