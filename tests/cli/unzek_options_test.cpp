// unzek's options before the archive's name, as a user types them: --list and --test with
// what the walk can meet, --dirs, self-extracting archives, the diagnostics on standard
// error that leave standard output as it was, and names with blanks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/expect_files.h"
#include "support/implode_stream.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the built unzek as a separate process and compares its standard output, standard error,
// exit code and the files left behind with exact expected texts. The helpers at the top build
// expected listing lines and small archives; each test packs these into a table of OptionCase rows
// and hands it to RunCases, which gives every row its own temp folder. Entries made through Spec
// share one fixed date, which the listing helper writes out literally, so the two must change
// together. The self-extracting cases differ in that zekpak writes their archive, which is then
// put behind a synthetic program and has its offsets altered.
const std::string unzekPath = UNZEK_PATH;
// ZekpakArchive alone runs this program, so a failure in the self-extracting test can come from
// zekpak as well as from unzek.
const std::string zekpakPath = ZEKPAK_PATH;
// The column widths here are those of the format string in Line: 10, 13, 10, 5, 10, 5 and 8
// characters with two blanks between them, then the name. A change to one needs the same change to
// the other.
const std::string listHead =
    "    Length  Method              Size  Saved  Date        Time   CRC-32    Name\r\n"
    "----------  -------------  ----------  -----  ----------  -----  --------  ----\r\n";
// Has dashes only over the columns that Totals fills; the method and the stretch from the date to
// the CRC-32 stay blank, since they have no total.
const std::string listRule =
    "----------                 ----------  -----                             ----\r\n";

// A fatal stop as it looks without the banner, which --list and --test do not print. A message may
// begin with its own line break, as the one about the ambiguous tree does, and then two breaks
// follow the text before it.
std::string Fatal(const std::string& message) {
    return "\r\n" + message + "\r\nReturning to DOS\r\n\r\n";
}

// 1991-05-17 13:45:10
constexpr uint16_t aDate = ((1991 - 1980) << 9) | (5 << 5) | 17;
// The DOS time field counts seconds in steps of two, so 5 stands for 10 seconds. The whole value
// is 26624 + 1440 + 5 = 28069; an odd second could not be written this way.
constexpr uint16_t aTime = (13 << 11) | (45 << 5) | 5;

// `data` is what the archive holds and `content` is what it should decode to: the listing takes
// the compressed size from the first, and the length and CRC-32 from the second. The two need not
// agree, which is how the damaged entries are made. DEF.TXT, for example, holds the 5 bytes
// "12345" for a content of 3.
EntrySpec Spec(const std::string& name, uint16_t method, uint16_t flags, const std::string& data,
               const std::string& content) {
    EntrySpec spec = EntryOf(name, method, flags, data, content);
    spec.modDate = aDate;
    spec.modTime = aTime;
    return spec;
}

// Packs (value, width) pairs one after the other into a shrunk stream. {65, 9} and {257, 9} make
// 18 bits, so 3 bytes: 65 is "A", and 257 is the first free code, used before it is complete. It
// therefore means the previous string plus its own first letter, "AA", and the result is "AAA".
std::string Shrunk(const std::vector<std::pair<uint32_t, unsigned>>& codes) {
    BitWriter bits;
    for (const auto& [value, width] : codes) {
        bits.Put(value, width);
    }
    // The last byte may be only partly used: two 9-bit codes leave 6 bits of the third byte over.
    return bits.Bytes();
}

// The listing's line of an entry.
std::string Line(uint32_t length, const std::string& method, uint32_t size, int saved, uint32_t crc,
                 const std::string& name) {
    // Only the fixed-width part goes through this buffer. The name is added to the finished string
    // below, so a long name cannot be cut off at 200 characters.
    char text[200];
    // The date and time are literal text, so this fits only entries that carry 1991-05-17 13:45,
    // from Spec or from ZekpakArchive. Widths are minimums: a saving of -9600 takes more than its
    // four places and pushes the rest of the line to the right.
    std::snprintf(text, sizeof text, "%10u  %-13s  %10u  %4d%%  1991-05-17  13:45  %08X  ", length,
                  method.c_str(), size, saved, crc);
    return text + name + "\r\n";
}

// `entries` is the finished wording, such as "1 entry" or "7 entries", so the caller picks
// singular or plural. The saving is passed in as well and not worked out from the two sums, which
// keeps the expected number independent of a formula here.
std::string Totals(long long length, long long size, int saved, const std::string& entries) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%10lld                 %10lld  %4d%%                             ", length, size,
                  saved);
    return listRule + text + entries + "\r\n";
}

// An archive of every method: stored, shrunk, reduced (factor 2), imploded (8K, 3 trees),
// deflated (unknown here) and an encrypted entry, and one in a folder.
std::string EveryMethod() {
    // Each empty set is a 6-bit count of zero, and 256 * 6 = 1536 bits are exactly 192 bytes. The
    // sets thus end on a byte boundary, and the plain 8-bit characters can be appended as ordinary
    // bytes.
    std::string reduced(192, '\0');  // 256 empty follower sets, then plain bytes
    reduced += "xy";
    // Bit 0 of the flags marks the entry as encrypted. Its data are never decoded in these tests:
    // the listing adds "(encrypted)" to the name and --test skips the entry, so "zzzz" need not be
    // a real encryption of "abcd".
    EntrySpec encrypted = Spec("SECRET.TXT", 0, 1, "zzzz", "abcd");
    // The order of the entries is the order of the expected lines in the listing and test cases,
    // and their sizes enter the totals there. An entry added or moved here changes both tests,
    // including the "2 of 7 entries" summary.
    return ArchiveBuilder()
        .Entry(Spec("PLAIN.TXT", 0, 0, "plain text", "plain text"))
        .Entry(Spec("AAA.TXT", 1, 0, Shrunk({{65, 9}, {257, 9}}), "AAA"))
        .Entry(Spec("RED.TXT", 3, 0, reduced, "xy"))
        .Entry(Spec("IMP.TXT", 6, flag8k | flagLiteralTree,
                    AbcAndShortestCopy(flag8k | flagLiteralTree), "abcabc"))
        .Entry(Spec("DEF.TXT", 8, 0, "12345", "abc"))
        .Entry(encrypted)
        .Entry(Spec("SUB\\IN.TXT", 0, 0, "inside", "inside"))
        .Bytes();
}

// A local header of a stored entry with no data and these lengths of name and extra field.
std::string LocalHeaderWith(uint16_t nameLength, uint16_t extraLength) {
    // The name and extra field are not appended, only their lengths are claimed. A caller whose
    // case gets past the name must add its bytes, as the extra-field case does with "A".
    std::string header("PK\x03\x04", 4);
    // 30 bytes is the fixed part of a local header. Zeros leave the method as stored and both
    // sizes and the CRC-32 as 0.
    header.resize(30, '\0');
    header[4] = 10;
    // Both lengths are little-endian, low byte first. 256 becomes 00 01, one more than a length of
    // 255, the largest that the expected messages allow.
    header[26] = static_cast<char>(nameLength & 0xFF);
    header[27] = static_cast<char>(nameLength >> 8);
    header[28] = static_cast<char>(extraLength & 0xFF);
    header[29] = static_cast<char>(extraLength >> 8);
    return header;
}

// The rows are filled by position, so the order of the fields is part of every table below.
// Inserting or swapping a field can shift values into another one of the same type, as with
// `output` and `errors`, without an error from the compiler.
struct OptionCase {
    const char* what;
    std::map<std::string, std::string> files;  // made first; "/" at the end: a folder
    std::vector<std::string> args;
    std::string output;  // standard output, whole
    std::string errors;  // standard error, whole
    int exitCode;
    std::map<std::string, std::string> after;  // files and their content afterwards
    // Paths that must not exist once the program has ended. The check that out/OLD is absent
    // beside an existing out/old needs a file system that tells upper from lower case.
    std::vector<std::string> absent;
};

// Runs the rows in order, each independent of the others. The checks are EXPECTs, so one failing
// row does not keep the later ones from running, and the trace names the row that failed.
void RunCases(const std::vector<OptionCase>& cases) {
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row keeps the files one case extracts from turning into overwrite
        // questions in the next.
        TempDir dir;
        dir.WriteAll(c.files);
        // The program runs inside the temp folder, so archive names and output paths in the rows
        // are relative to it. No row supplies a key for standard input, so a case that leads to
        // the overwrite question does not fit this table.
        RunResult run = RunProgram(unzekPath, c.args, "", dir.Path());
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.exitCode, c.exitCode);
        ExpectFiles(dir, c.after, c.absent);
    }
}

}  // namespace

// Errors in the options give exit code 10, one line on standard error and nothing on standard
// output, not even the banner. A missing archive name after a valid option is different: banner
// and usage come out and the code is 0.
TEST(UnzekOptions, HelpListsTheOptionsAndVersionIsOneLine) {
    // Compared character by character with the program's help, so any new option or changed
    // wording there has to be repeated here.
    const std::string options =
        "Options, before the archive's name:\r\n"
        "  -l, --list     list the entries: size, method, date, CRC-32, name\r\n"
        "  -t, --test     decode and check the entries, write no file\r\n"
        "  -m, --dirs     write entries into the folders their names hold,\r\n"
        "                 made under the output path as needed (-m, since\r\n"
        "                 unzip's -d names the output path)\r\n"
        "      --salvage  read on past damage: the walk goes on at the next\r\n"
        "                 entry found, and standard error names each stretch\r\n"
        "                 of the archive passed over (exit code 2)\r\n"
        "      --charset NAME\r\n"
        "                 the code page of the names and the comment: 437\r\n"
        "                 (the default), 850, 852, 866, ... or raw for the\r\n"
        "                 bytes as they are\r\n"
        "      --scan     check every entry of the archives and folders named\r\n"
        "                 after the options (and of archives in entries),\r\n"
        "                 salvaging, writing nothing: a line for each archive\r\n"
        "                 and a summary on standard error\r\n"
        "      --json     with --scan: JSON Lines, a record for each entry and\r\n"
        "                 archive, then a summary (schema in man unzek)\r\n"
        "      --jobs N   with --scan: N archives at once (default: one for\r\n"
        "                 each processor)\r\n"
        "  -h, --help     this text\r\n"
        "      --version  the version, one line\r\n"
        "With --list, --test or --dirs and no filespec, every entry is taken.\r\n"
        "Scan:  unzek --scan [--json] [--jobs N] PATH...\r\n";
    // The --version row also checks that no --VERSION.ZEK appears, that is, that the option is not
    // taken for an archive's name. Its line ends in a bare line feed, unlike the help and usage.
    // The --jobs rows cover zero, a word and a missing number, which is reported as an empty one.
    RunCases({
        {"--help", {}, {"--help"}, unzekBanner + unzekUsage + options, "", 0, {}, {}},
        {"-h", {}, {"-h"}, unzekBanner + unzekUsage + options, "", 0, {}, {}},
        {"--version", {}, {"--version"}, "unzek 1.0\n", "", 0, {}, {"--VERSION.ZEK"}},
        {"an unknown option",
         {},
         {"-x", "ARC"},
         "",
         "unzek: unknown option -x; unzek --help lists them\n",
         10,
         {},
         {}},
        {"--json without --scan",
         {},
         {"--json", "ARC"},
         "",
         "unzek: --json and --jobs go with --scan\n",
         10,
         {},
         {}},
        {"--jobs without --scan",
         {},
         {"--jobs", "2", "ARC"},
         "",
         "unzek: --json and --jobs go with --scan\n",
         10,
         {},
         {}},
        {"--jobs 0",
         {},
         {"--scan", "--jobs", "0", "."},
         "",
         "unzek: --jobs takes a number from 1 to 1024, not \"0\"\n",
         10,
         {},
         {}},
        {"--jobs=many",
         {},
         {"--scan", "--jobs=many", "."},
         "",
         "unzek: --jobs takes a number from 1 to 1024, not \"many\"\n",
         10,
         {},
         {}},
        {"--jobs without its number",
         {},
         {"--scan", "--jobs"},
         "",
         "unzek: --jobs takes a number from 1 to 1024, not \"\"\n",
         10,
         {},
         {}},
        {"--scan with nothing to scan",
         {},
         {"--scan", "--json"},
         "",
         "unzek: --scan needs the archives or folders to scan\n",
         10,
         {},
         {}},
        {"--scan with --test",
         {},
         {"--test", "--scan", "."},
         "",
         "unzek: --scan checks every entry itself: it takes no --list, --test or --dirs\n",
         10,
         {},
         {}},
        {"an option and no archive",
         {},
         {"--list"},
         unzekBanner + unzekUsage,
         "unzek: the archive's name is missing\n",
         0,
         {},
         {}},
        {"-- ends the options: -X.ZIP is the archive",
         {},
         {"--", "-X.ZIP"},
         unzekBanner + "File Not Found\r\n",
         "unzek: cannot open the archive -X.ZIP\n",
         2,
         {},
         {}},
    });
}

// The listing reads the local headers as the walk does and writes nothing; with no filespec
// every entry is listed, folders included. The walk's failures come as they always do.
TEST(UnzekOptions, ListShowsTheEntriesAndWritesNothing) {
    const std::string every = EveryMethod();
    std::string reducedData(192, '\0');
    reducedData += "xy";
    // The saving is (length - size) / length as a rounded percentage, and it is negative when the
    // data are larger than the content. RED.TXT gives (2 - 194) / 2 = -9600%, and DEF.TXT gives (3
    // - 5) / 3 = -66.7, rounded to -67%.
    const std::string lines =
        Line(10, "Stored", 10, 0, Crc32Of("plain text"), "PLAIN.TXT") +
        Line(3, "Shrunk", 3, 0, Crc32Of("AAA"), "AAA.TXT") +
        Line(2, "Reduced 2", 194, -9600, Crc32Of("xy"), "RED.TXT") +
        Line(6, "Imploded 8K 3T",
             static_cast<uint32_t>(AbcAndShortestCopy(flag8k | flagLiteralTree).size()), -450,
             Crc32Of("abcabc"), "IMP.TXT") +
        Line(3, "Method 8", 5, -67, Crc32Of("abc"), "DEF.TXT") +
        Line(4, "Stored", 4, 0, Crc32Of("abcd"), "SECRET.TXT (encrypted)") +
        Line(6, "Stored", 6, 0, Crc32Of("inside"), "SUB\\IN.TXT");
    // The size is taken from the stream builder, but the -450 in the line above is fixed: it holds
    // only for 33 bytes, since (6 - 33) / 6 = -4.5. If the builder's stream changes length, that
    // number must change too.
    const uint32_t implodedSize =
        static_cast<uint32_t>(AbcAndShortestCopy(flag8k | flagLiteralTree).size());
    // The terms follow the order of EveryMethod. With an imploded size of 33 the sum is 255,
    // against a total length of 34 in the next line. Skipped methods and encrypted entries count
    // like the others.
    const long long allSize = 10 + 3 + 194 + implodedSize + 5 + 4 + 6;
    const long long allLength = 10 + 3 + 2 + 6 + 3 + 4 + 6;
    // Rounds 100 * (size - length) / length to the nearest whole number in integers: doubling and
    // adding one length before the division adds the half. With 255 and 34 this is (200 * 221 +
    // 34) / 68 = 44234 / 68 = 650, negated to -650. The sign stays outside so that the division
    // works on a positive number, because integer division cuts toward zero.
    const int allSaved =
        static_cast<int>(-((200 * (allSize - allLength) + allLength) / (2 * allLength)));
    // The headings appear as soon as the archive is open, so they precede a fatal stop but are
    // missing when the archive does not exist. After a stop there are no totals. An empty archive
    // is no error: it lists 0 entries with a saving of 0%, where the percentage has no length to
    // divide by.
    RunCases({
        {"every entry, every method",
         {{"ARC.ZIP", every}},
         {"--list", "ARC.ZIP"},
         listHead + lines + Totals(allLength, allSize, allSaved, "7 entries"),
         "",
         0,
         {},
         {"PLAIN.TXT", "AAA.TXT", "SUB/IN.TXT"}},
        {"the filespecs select, as for extraction",
         {{"ARC.ZIP", every}},
         {"-l", "ARC.ZIP", "P*.*", "AAA.TXT"},
         listHead + Line(10, "Stored", 10, 0, Crc32Of("plain text"), "PLAIN.TXT") +
             Line(3, "Shrunk", 3, 0, Crc32Of("AAA"), "AAA.TXT") + Totals(13, 13, 0, "2 entries"),
         "",
         0,
         {},
         {}},
        {"a filespec that selects nothing",
         {{"ARC.ZIP", every}},
         {"-l", "ARC.ZIP", "*.DOC"},
         listHead + Totals(0, 0, 0, "0 entries"),
         "unzek: *.DOC: no entry of ARC.ZIP matches it\n",
         11,
         {},
         {}},
        {"a damaged header: the lines before it, then the stop",
         {{"ARC.ZIP", ArchiveBuilder()
                              .Entry(Spec("PLAIN.TXT", 0, 0, "plain text", "plain text"))
                              .WithoutCentralDirectory()
                              .Bytes() +
                          "JUNKJUNK"}},
         {"--list", "ARC.ZIP"},
         listHead + Line(10, "Stored", 10, 0, Crc32Of("plain text"), "PLAIN.TXT") +
             Fatal("Missing or invalid local file header in ARC.ZIP"),
         "",
         128,
         {},
         {}},
        {"a name of 256 bytes",
         {{"ARC.ZIP", LocalHeaderWith(256, 0)}},
         {"--list", "ARC.ZIP"},
         listHead + Fatal("Filename of compressed file exceeds 255 characters!"),
         "",
         128,
         {},
         {}},
        {"the archive does not exist",
         {},
         {"--list", "NONE"},
         "File Not Found\r\n",
         "unzek: cannot open the archive NONE.ZEK\n",
         2,
         {},
         {}},
        {"an empty archive",
         {{"EMPTY.ZIP", ""}},
         {"--list", "EMPTY.ZIP"},
         listHead + Totals(0, 0, 0, "0 entries"),
         "",
         0,
         {},
         {}},
    });
}

// A test decodes every selected entry and checks it, and creates or touches no file.
TEST(UnzekOptions, TestChecksTheEntriesAndWritesNothing) {
    EntrySpec badCrc = Spec("BAD.TXT", 0, 0, "hello", "hello");
    // The data stay intact and only the stored checksum is wrong, so the case fails at the CRC
    // comparison alone.
    badCrc.crc32 = 0x12345678;
    EntrySpec cutShort = Spec("CUT.TXT", 0, 0, "ab", "abcd");
    // The header claims 4 bytes and 2 follow. This works only as the last entry of an archive
    // without a central directory; otherwise the bytes of whatever comes next would be read as the
    // missing data.
    cutShort.compressedSize = 4;
    const std::string every = EveryMethod();
    // Exit code 1 covers entries that fail and entries that are skipped, so an unknown method or
    // encryption counts toward "2 of 7" just as a bad CRC does. A fatal stop gives 128 and no
    // summary line. The existing PLAIN.TXT must still hold "old" afterwards, and no overwrite
    // question may appear, since a test opens no output file.
    RunCases({
        {"every entry, every method",
         {{"ARC.ZIP", every}, {"PLAIN.TXT", "old"}},
         {"--test", "ARC.ZIP"},
         "Testing: PLAIN.TXT ... OK\r\n"
         "Testing: AAA.TXT ... OK\r\n"
         "Testing: RED.TXT ... OK\r\n"
         "Testing: IMP.TXT ... OK\r\n"
         "Testing: DEF.TXT ... skipped: unknown compression method 8\r\n"
         "Testing: SECRET.TXT ... skipped: encrypted\r\n"
         "Testing: SUB\\IN.TXT ... OK\r\n"
         "2 of 7 entries not intact or not tested in ARC.ZIP.\r\n",
         "",
         1,
         {{"PLAIN.TXT", "old"}},
         {"AAA.TXT", "SUB"}},
        {"all intact",
         {{"ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Stored("B.TXT", "b").Bytes()}},
         {"-t", "ARC.ZIP"},
         "Testing: A.TXT ... OK\r\nTesting: B.TXT ... OK\r\nNo errors in 2 entries of ARC.ZIP.\r\n",
         "",
         0,
         {},
         {"A.TXT", "B.TXT"}},
        {"a CRC failure and data cut short",
         {{"ARC.ZIP",
           ArchiveBuilder().Entry(badCrc).Entry(cutShort).WithoutCentralDirectory().Bytes()}},
         {"-t", "ARC.ZIP"},
         "Testing: BAD.TXT ... fails CRC check!   Stored CRC = 12345678h   Calculated CRC = " +
             CrcText(Crc32Of("hello")) +
             "\r\n"
             "Testing: CUT.TXT ... fails CRC check!   Stored CRC = " +
             CrcText(Crc32Of("abcd")) + "   Calculated CRC = " + CrcText(Crc32Of("ab")) +
             "\r\n2 of 2 entries not intact or not tested in ARC.ZIP.\r\n",
         "",
         1,
         {},
         {"BAD.TXT", "CUT.TXT"}},
        {"data cut short whose CRC matches",
         {{"ARC.ZIP", ArchiveBuilder()
                          .Entry([] {
                              // The CRC-32 is that of the two bytes really there, unlike the cut
                              // entry above whose CRC is of "abcd". Only the missing data can
                              // reveal the damage here, which is why the expected message differs.
                              EntrySpec spec = Spec("CUT.TXT", 0, 0, "ab", "ab");
                              spec.compressedSize = 4;
                              return spec;
                          }())
                          .WithoutCentralDirectory()
                          .Bytes()}},
         {"-t", "ARC.ZIP"},
         "Testing: CUT.TXT ... not intact: the archive ends inside its compressed data\r\n"
         "1 of 1 entry not intact or not tested in ARC.ZIP.\r\n",
         "",
         1,
         {},
         {}},
        {"an imploded entry that every reading leaves failing its CRC check",
         {{"ARC.ZIP", ArchiveBuilder()
                          .Entry([] {
                              // This stream can come out as "abcabc" or, by the other imploding
                              // rule, as the shorter "abcab". The content given here sets the
                              // stored CRC to that of the longer text, before it is altered below.
                              EntrySpec spec =
                                  Spec("IMP.TXT", 6, flag8k, AbcAndShortestCopy(flag8k), "abcabc");
                              // Flipping one bit makes the CRC wrong for "abcabc" too, so no
                              // reading can match. The expected report then carries the CRC
                              // calculated for "abcab", and the walk still goes on to NEXT.TXT.
                              spec.crc32 ^= 1;
                              return spec;
                          }())
                          .Stored("NEXT.TXT", "next")
                          .Bytes()}},
         {"-t", "ARC.ZIP"},
         "Testing: IMP.TXT ... fails CRC check!   Stored CRC = " + CrcText(Crc32Of("abcabc") ^ 1) +
             "   Calculated CRC = " + CrcText(Crc32Of("abcab")) +
             "\r\n"
             "Testing: NEXT.TXT ... OK\r\n"
             "1 of 2 entries not intact or not tested in ARC.ZIP.\r\n",
         "",
         1,
         {},
         {"IMP.TXT", "NEXT.TXT"}},
        {"data that end before the entry's size, whose CRC matches",
         {{"ARC.ZIP", ArchiveBuilder()
                          .Entry([] {
                              // 256 counts of 6 bits fill these 192 bytes exactly, so "xy" can
                              // follow as whole bytes.
                              std::string reduced(192, '\0');  // 256 empty sets, plain bytes
                              EntrySpec spec = Spec("SHORT.TXT", 3, 0, reduced + "xy", "xy");
                              // The header now promises 4 bytes while the data hold 2 and the
                              // CRC-32 is right for those 2. The compressed size is correct, so
                              // the decoder runs out inside the entry and not at the end of the
                              // archive, hence "2 of its 4 bytes".
                              spec.uncompressedSize = 4;
                              return spec;
                          }())
                          .Bytes()}},
         {"-t", "ARC.ZIP"},
         "Testing: SHORT.TXT ... not intact: its data end after 2 of its 4 bytes\r\n"
         "1 of 1 entry not intact or not tested in ARC.ZIP.\r\n",
         "",
         1,
         {},
         {"SHORT.TXT"}},
        {"a fatal stop of a decoder",
         {{"ARC.ZIP", ArchiveBuilder()
                          .Entry(Spec("A.TXT", 6, 0, std::string("\x00\x20", 2), "0123456789"))
                          .Bytes()}},
         {"-t", "ARC.ZIP"},
         "Testing: A.TXT ... 50%" + Fatal("\r\nAmbiguous Shannon-Fano decode tree encountered!"),
         "",
         128,
         {},
         {"A.TXT"}},
        {"a damaged header after an intact entry",
         {{"ARC.ZIP",
           ArchiveBuilder().Stored("A.TXT", "a").WithoutCentralDirectory().Bytes() + "JUNK"}},
         {"-t", "ARC.ZIP"},
         "Testing: A.TXT ... OK\r\n" + Fatal("Missing or invalid local file header in ARC.ZIP"),
         "",
         128,
         {},
         {"A.TXT"}},
        {"an extra field of 256 bytes",
         {{"ARC.ZIP", LocalHeaderWith(1, 256) + "A"}},
         {"-t", "ARC.ZIP"},
         Fatal("Extra field of compressed file exceeds 255 characters!"),
         "",
         128,
         {},
         {}},
        {"an archive that cannot be opened",
         {{"DIR.ZIP/", ""}},
         {"-t", "DIR.ZIP"},
         "Access Denied\r\n",
         "unzek: cannot open the archive DIR.ZIP\n",
         5,
         {},
         {}},
        {"a filespec that selects nothing, and one that does",
         {{"ARC.ZIP", ArchiveBuilder().Stored("A.TXT", "a").Bytes()}},
         {"-t", "ARC.ZIP", "A.TXT", "Q.TXT"},
         "Testing: A.TXT ... OK\r\nNo errors in 1 entry of ARC.ZIP.\r\n",
         "unzek: Q.TXT: no entry of ARC.ZIP matches it, and there is no folder of that name "
         "either\n",
         11,
         {},
         {}},
    });
}

namespace {

// A DOS program's first bytes, as a self-extracting archive's stub has them: the MZ header
// (bytes on the last page, pages, relocations, header paragraphs, ...) and code. `extra`
// goes inside, for a stub that holds the local header's signature itself.
std::string Stub(size_t size, const std::string& extra = "") {
    // The length is given because the literal contains zero bytes; without it the string would end
    // at the first of them.
    std::string stub = std::string("MZ\x50\x01\x1C\x00\x00\x00\x20\x00\x00\x00\xFF\xFF", 14);
    // Zeros fill the header up to byte 64, so `extra` starts at offset 64 in every stub.
    while (stub.size() < 64) {
        stub.push_back('\0');
    }
    stub += extra;
    // Each filler byte is 37 more than the one before, modulo 256: 11, 48, 85, 122 and so on. "P"
    // followed by "K" would need a step of -5, so the filler cannot contain the signature by
    // accident, and only `extra` can plant one. If the header and `extra` already reach `size`,
    // nothing is added and the result may be longer than asked.
    for (size_t i = 0; stub.size() < size; ++i) {
        stub.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    }
    return stub;
}

// An archive that zekpak writes of the files given, dated 1991-05-17 13:45:10, read back as
// bytes.
std::string ZekpakArchive(const std::map<std::string, std::string>& files) {
    // The files and the archive live in a folder of their own, apart from the one in which
    // RunCases later unpacks the result.
    TempDir dir;
    dir.WriteAll(files);
    for (const auto& [name, content] : files) {
        // Access and modification time, in seconds since 1970. 674487910 is 13:45:10 in UTC, and
        // the listing case expects 13:45, so zekpak must see UTC as its local time. The even
        // second survives the two-second steps of DOS times.
        timespec times[2] = {{674487910, 0}, {674487910, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, dir.PathOf(name).c_str(), times, 0), 0);
    }
    // No filespec is given, so zekpak itself picks up the files in the folder; the tests expect
    // A.TXT to come before B.TXT. A failed run is reported with its output but does not end the
    // helper, so later failures may only be consequences of it.
    RunResult run = RunProgram(zekpakPath, {"ARC.ZIP"}, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return dir.Read("ARC.ZIP");
}

// Overwrites four bytes in place, low byte first, and never lengthens the string, so `at` + 3 must
// lie inside it. 13000, which is 32C8 in hexadecimal, is written as C8 32 00 00.
void Put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The archive with `shift` added to every offset of its central directory and end record, as
// a writer that knows of the stub before it leaves them.
std::string ShiftOffsets(std::string archive, uint32_t shift) {
    // The end record has 22 bytes when the archive has no comment, and this relies on that: with a
    // comment, the record would start earlier and the fields below would be read from the wrong
    // place.
    size_t end = archive.size() - 22;
    uint32_t centralOffset = Get32(archive, end + 16);
    uint16_t entries = Get16(archive, end + 10);
    // Walks with the unshifted offset, because the string holds only the archive and not yet the
    // program in front of it. Shifted values are right only after the stub has been prepended.
    size_t at = centralOffset;
    for (uint16_t i = 0; i < entries; ++i) {
        // Field 42 of a central header is the offset of the entry's local header. Changing it in
        // place moves nothing, so the walk to the next header is unaffected.
        Put32(archive, at + 42, Get32(archive, at + 42) + shift);
        // A central header is 46 fixed bytes plus name, extra field and comment, whose lengths
        // stand at 28, 30 and 32. For A.TXT with neither extra field nor comment, the step is 46 +
        // 5 = 51.
        at += size_t{46} + Get16(archive, at + 28) + Get16(archive, at + 30) +
              Get16(archive, at + 32);
    }
    // The end record must move by the same amount as the entries. With a stub of 13000 bytes, a
    // directory at offset C of the archive is at C + 13000 of the finished file.
    Put32(archive, end + 16, centralOffset + shift);
    return archive;
}

}  // namespace

// A program before the archive: the first local header is found through the end record and
// the central directory, whether their offsets count the program or not, or else by a scan
// for the signature; then the walk goes on as ever. Without either, the stop of old.
TEST(UnzekOptions, SelfExtractingArchivesAreReadPastTheirProgram) {
    // Serves as the input for zekpak and again as the files expected after extraction, so a case
    // passes only if the contents survive the round trip.
    const std::map<std::string, std::string> files = {{"A.TXT", "alpha alpha alpha\r\n"},
                                                      {"B.TXT", std::string(3000, 'b')}};
    const std::string archive = ZekpakArchive(files);
    const std::string stub = Stub(13000);
    const std::string extracted =
        unzekBanner + "Extracting: A.TXT ... done\r\nExtracting: B.TXT ... done\r\n";
    // Cuts the archive at the start of the central directory, which also drops the end record
    // behind it. Only the local entries remain, so the scan for the signature is the only way to
    // find the first one. Both files are still expected to come out before the stop with code 128.
    std::string noCentral = archive.substr(0, Get32(archive, archive.size() - 22 + 16));
    // The planted signature is followed by FF bytes, so a match on the four signature bytes alone
    // must not be accepted as the first header. In the listing case, Get32 at 18 reads the
    // compressed size from A.TXT's local header at the start of the archive. The fixed 21% fits
    // only 15 bytes of 19: 4 / 19 = 21.05%.
    RunCases({
        {"offsets as written before the program was put in front",
         {{"SFX.EXE", stub + archive}},
         {"SFX.EXE"},
         extracted,
         "",
         0,
         files,
         {}},
        {"offsets that count the program",
         {{"SFX.EXE", stub + ShiftOffsets(archive, static_cast<uint32_t>(stub.size()))}},
         {"SFX.EXE"},
         extracted,
         "",
         0,
         files,
         {}},
        {"a program that holds the signature, then implausible headers",
         {{"SFX.EXE", Stub(13000, std::string("PK\x03\x04\xFF\xFF\xFF\xFF", 8)) + archive}},
         {"SFX.EXE"},
         extracted,
         "",
         0,
         files,
         {}},
        {"no central directory: the scan",
         {{"SFX.EXE", Stub(13000, std::string("PK\x03\x04\xFF\xFF\xFF\xFF", 8)) + noCentral}},
         {"SFX.EXE"},
         extracted +
             "\r\nMissing or invalid local file header in SFX.EXE\r\nReturning to DOS\r\n\r\n",
         "",
         128,
         files,
         {}},
        {"listed too",
         {{"SFX.EXE", stub + archive}},
         {"--list", "SFX.EXE", "A.TXT"},
         listHead +
             Line(19, "Shrunk", Get32(archive, 18), 21, Crc32Of(files.at("A.TXT")), "A.TXT") +
             Totals(19, Get32(archive, 18), 21, "1 entry"),
         "",
         0,
         {},
         {}},
        {"a program and no archive",
         {{"SFX.EXE", Stub(5000)}},
         {"SFX.EXE"},
         unzekBanner +
             "\r\nMissing or invalid local file header in SFX.EXE\r\nReturning to DOS\r\n\r\n",
         "",
         128,
         {},
         {}},
    });
}

// With --dirs the folders an entry's name holds are made under the output path, with "\" or
// "/" between them, and a filespec of a folder selects what is in it; names that lead out of
// it are refused as ever, and a folder entry makes its folder. Without it, the folders must
// exist.
TEST(UnzekOptions, DirsMakesTheFoldersOfTheEntries) {
    // Mixes both separators, a folder entry, a folder that differs only in case from an existing
    // one, and a name that climbs out. Under "out", the last one would land beside that folder as
    // OUT.TXT, which is why the first case checks that path.
    const std::string archive = ArchiveBuilder()
                                    .Stored("TOP.TXT", "top")
                                    .Stored("EXE/TEST.EXE", "exe")
                                    .Stored("DOC\\SUB\\READ.ME", "deep")
                                    .Stored("NEW/", "")
                                    .Stored("OLD/X.TXT", "x")
                                    .Stored("EVIL/../../OUT.TXT", "evil")
                                    .Bytes();
    // The message keeps the entry's name exactly as stored, with the output path and a backslash
    // before it. Refusing one entry does not stop the program, but it makes the exit code 1.
    const std::string refused =
        "Could not open output file out\\EVIL/../../OUT.TXT!  Skipping to next file ...\r\n";
    // OLD/X.TXT must go into the existing out/old, so folders are matched without regard to case
    // and no second out/OLD is made. Extraction follows the archive's order, not that of the
    // filespecs: EXE comes first although DOC is named first. A folder entry prints no line. Where
    // a plain file named EXE is in the way, it must stay unchanged.
    RunCases({
        {"the folders made as needed; an existing one is used",
         {{"ARC.ZIP", archive}, {"out/old/", ""}},
         {"--dirs", "ARC.ZIP", "out"},
         unzekBanner +
             "Extracting: out\\TOP.TXT ... done\r\n"
             "Extracting: out\\EXE/TEST.EXE ... done\r\n"
             "Extracting: out\\DOC\\SUB\\READ.ME ... done\r\n"
             "Extracting: out\\OLD/X.TXT ... done\r\n" +
             refused,
         "",
         1,
         {{"out/TOP.TXT", "top"},
          {"out/EXE/TEST.EXE", "exe"},
          {"out/DOC/SUB/READ.ME", "deep"},
          {"out/old/X.TXT", "x"}},
         {"out/OLD", "OUT.TXT", "out/EVIL"}},
        {"-m and a filespec of a folder",
         {{"ARC.ZIP", archive}},
         {"-m", "ARC.ZIP", "DOC\\SUB\\*.*", "EXE/*.EXE"},
         unzekBanner + "Extracting: EXE/TEST.EXE ... done\r\n" +
             "Extracting: DOC\\SUB\\READ.ME ... done\r\n",
         "",
         0,
         {{"DOC/SUB/READ.ME", "deep"}, {"EXE/TEST.EXE", "exe"}},
         {"TOP.TXT", "OLD"}},
        {"a folder entry alone",
         {{"ARC.ZIP", ArchiveBuilder().Stored("NEW/", "").Bytes()}, {"out/", ""}},
         {"--dirs", "ARC.ZIP", "out"},
         unzekBanner,
         "",
         0,
         {{"out/NEW/", ""}},
         {}},
        {"a file where a folder must go",
         {{"ARC.ZIP", archive}, {"EXE", "a file"}},
         {"--dirs", "ARC.ZIP", "EXE/*.*"},
         unzekBanner + "Access Denied\r\n"
                       "Could not open output file EXE/TEST.EXE!  Skipping to next file ...\r\n",
         "",
         1,
         {{"EXE", "a file"}},
         {}},
        {"without --dirs the folders must exist",
         {{"ARC.ZIP", archive}},
         {"ARC.ZIP", "DOC\\SUB\\*.*"},
         unzekBanner + "Path Not Found\r\n"
                       "Could not open output file DOC\\SUB\\READ.ME!  Skipping to next file "
                       "...\r\n",
         "unzek: cannot create DOC\\SUB\\READ.ME: No such file or directory\n",
         1,
         {},
         {"DOC"}},
    });
}

// What the Parts print stays on standard output byte for byte; what they never said goes to
// standard error.
TEST(UnzekOptions, DiagnosticsGoToStandardError) {
    const std::string archive = ArchiveBuilder().Stored("A.TXT", "a").Stored("B.DOC", "b").Bytes();
    // The first word is the archive, not a filespec. With F1.* to F23.* and A.TXT there are 24
    // filespecs, four more than the 20 that are used.
    std::vector<std::string> many = {"ARC.ZIP"};
    for (int i = 1; i <= 23; ++i) {
        many.push_back("F" + std::to_string(i) + ".*");
    }
    // This is the only one of the filespecs that would match an entry. That A.TXT is absent
    // afterwards shows that filespecs past the twentieth are really ignored and not just named in
    // the message.
    many.push_back("A.TXT");
    // Exit code 11 means that some filespec selected nothing, even if others did; a failed entry
    // outweighs it and gives 1. The remark about a missing folder comes only for a word without
    // wildcards, which could have been meant as the output path: "reaulout" gets it, "*.EXE" does
    // not.
    RunCases({
        {"a typo for the output folder",
         {{"ARC.ZIP", archive}, {"realout/", ""}},
         {"ARC.ZIP", "reaulout"},
         unzekBanner,
         "unzek: reaulout: no entry of ARC.ZIP matches it, and there is no folder of that name "
         "either\n",
         11,
         {},
         {"A.TXT", "realout/A.TXT"}},
        {"a wildcard that matches nothing, and one that does",
         {{"ARC.ZIP", archive}},
         {"ARC.ZIP", "*.EXE", "*.TXT"},
         unzekBanner + "Extracting: A.TXT ... done\r\n",
         "unzek: *.EXE: no entry of ARC.ZIP matches it\n",
         11,
         {{"A.TXT", "a"}},
         {"B.DOC"}},
        {"a failed entry outweighs a filespec that selects nothing",
         {{"ARC.ZIP", ArchiveBuilder().Entry(Spec("A.TXT", 7, 0, "x", "a")).Bytes()}},
         {"ARC.ZIP", "*.*", "NONE.TXT"},
         unzekBanner + "Extracting: A.TXT ...    Unknown compression method used on A.TXT\r\n"
                       "Skipping A.TXT ...\r\n done\r\n",
         "unzek: NONE.TXT: no entry of ARC.ZIP matches it, and there is no folder of that name "
         "either\n",
         1,
         {},
         {"A.TXT"}},
        {"the twenty-first filespec and after are named",
         {{"ARC.ZIP", archive}},
         many,
         unzekBanner,
         [] {
             // The expected text is built in place by a lambda that is called at once. The line
             // about the unused filespecs comes first, before any about filespecs without a match.
             std::string errors =
                 "unzek: only the first 20 filespecs are used; not used: F21.* "
                 "F22.* F23.* A.TXT\n";
             // Stops at 20 and not at 23, since a filespec that is never used must not also be
             // reported as matching nothing.
             for (int i = 1; i <= 20; ++i) {
                 errors += "unzek: F" + std::to_string(i) + ".*: no entry of ARC.ZIP matches it\n";
             }
             return errors;
         }(),
         11,
         {},
         {"A.TXT"}},
        {"the archive that cannot be opened is named",
         {},
         {"GONE.ZIP"},
         unzekBanner + "File Not Found\r\n",
         "unzek: cannot open the archive GONE.ZIP\n",
         2,
         {},
         {}},
        {"a name with blanks, quoted for the shell, is one word",
         {{"My Archives/Games Disk 1.zip", archive}, {"my out/", ""}},
         {"My Archives/Games Disk 1.zip", "my out", "*.TXT"},
         unzekBanner + "Extracting: my out\\A.TXT ... done\r\n",
         "",
         0,
         {{"my out/A.TXT", "a"}},
         {}},
    });
}
