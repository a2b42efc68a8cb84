// unzek's frame as a user meets it: the usage text, the command line, the archive walk and
// every way the walk stops, with the console text byte for byte and the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/expect_files.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs unzek as a separate process on archives made for each case, and compares its whole console
// output, its exit code and the files it leaves behind. The small helpers at the top compose the
// expected messages and the header bytes, so a test states only what differs. Most cases are rows
// of one table that a single loop runs, each in its own temporary folder. The tests after the loop
// cover what a row cannot express: a path known only at run time, entry offsets worked out against
// the read buffer, an archive that cannot be read, and an entry that would overwrite the archive
// itself.
const std::string unzekPath = UNZEK_PATH;

// The leading line break is part of the message: after a finished entry, whose line already ends
// in CR LF, it shows as an empty line. The rows that end this way expect exit code 128.
std::string Fatal(const std::string& message) {
    return "\r\n" + message + "\r\nReturning to DOS\r\n\r\n";
}

// archiveName is the name as the program shows it, upper-cased and with the extension it added, so
// a row that passes "arc.zek" or "ARC" still expects "ARC.ZEK".
std::string Damaged(const std::string& archiveName) {
    return Fatal("Missing or invalid local file header in " + archiveName);
}

// The line of an entry extracted without trouble and without progress figures, which appear only
// in the terminal tests. The path is the output folder as typed, joined with one backslash to the
// entry's name, as in "out\A.TXT".
std::string Extracting(const std::string& path) {
    return "Extracting: " + path + " ... done\r\n";
}

// Takes size and checksum from the content, so the entry agrees with itself. A caller then changes
// a single field, and the row fails or passes because of that field alone.
EntrySpec StoredSpec(const std::string& name, const std::string& content) {
    EntrySpec spec;
    spec.name = name;
    spec.data = content;
    spec.uncompressedSize = static_cast<uint32_t>(content.size());
    spec.crc32 = Crc32Of(content);
    return spec;
}

// A local header whose bytes after the signature are all given: 26 bytes.
std::string HeaderBody(uint32_t compressedSize, uint16_t nameLength, uint16_t extraLength) {
    // Ten bytes for version, flags, method, time and date. Apart from the version they stay zero,
    // and method 0 means stored.
    std::string body(10, '\0');
    body[0] = 10;
    // Checksum, compressed size and uncompressed size in the order of the ZIP local header, lowest
    // byte first: 100 becomes 64 00 00 00. Only the compressed size is the caller's; the other two
    // are zero.
    for (uint32_t value : {0u, compressedSize, 0u}) {
        for (int shift = 0; shift < 32; shift += 8) {
            body.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    // The two lengths close the header, again with the low byte first: a name length of 5 becomes
    // 05 00.
    for (uint16_t value : {nameLength, extraLength}) {
        body.push_back(static_cast<char>(value & 0xFF));
        body.push_back(static_cast<char>(value >> 8));
    }
    // 10 + 12 + 4 = 26 bytes. Rows cut this string to end an archive inside a header: the first 12
    // bytes stop within the checksum, before both sizes, and the first 22 stop right before the
    // name length.
    return body;
}

// The rows fill these members by position, so their order is part of the table. input and expected
// are both strings, and swapping them in a row would still compile.
struct SpineCase {
    // Names the row in the failure report, through SCOPED_TRACE.
    const char* what;
    // Names here and in the last two members are host paths with "/", while args are typed the DOS
    // way with "\".
    std::map<std::string, std::string> files;  // made first; a name ending in "/" is a folder
    // The archive comes first; what follows is either a filespec or an output folder, and several
    // rows exist to pin down which of the two an argument is taken for.
    std::vector<std::string> args;
    // What the overwrite question reads. Left empty, the question meets the end of input, which
    // counts as a refusal and prints no key.
    std::string input;
    std::string expected;  // after the banner
    // 2, 3 and 5 are the DOS codes for file not found, path not found and access denied. 11 stands
    // for filespecs that selected nothing, 128 for a fatal message.
    int exitCode;
    std::map<std::string, std::string> after;  // files and their content afterwards
    std::vector<std::string> absent;           // names that must not exist afterwards
};

std::vector<SpineCase> SpineCases() {
    // The single entry takes 30 header bytes, 5 for the name and 1 of data, so its central header
    // begins at offset 36. The row that starts an archive with a central header cuts there.
    const std::string one = ArchiveBuilder().Stored("A.TXT", "a").Bytes();
    const std::string two = ArchiveBuilder().Stored("A.TXT", "a").Stored("B.DAT", "b").Bytes();
    // As a signed 32-bit number this size is negative, the lowest there is. It must stop the walk
    // before B.TXT is reached, hence B.TXT among the absent names.
    EntrySpec negative = StoredSpec("A.TXT", "a");
    negative.compressedSize = 0x80000000;
    // The same bytes as -1, which is also what a size cut off by the end of the file reads as.
    EntrySpec allOnes = StoredSpec("A.TXT", "a");
    allOnes.compressedSize = 0xFFFFFFFF;
    // The largest size that is still positive as a signed number, so the header passes and the
    // skip itself is what gets tested. Its row selects NONE to keep the entry from being
    // extracted.
    EntrySpec pastTheEnd = StoredSpec("A.TXT", "a");
    pastTheEnd.compressedSize = 0x7FFFFFFF;  // the skip goes past the end of the file
    // 255 and 256 stand on either side of the limit. The rows select only B.TXT, so the long name
    // has to be read but never becomes a file on the host.
    EntrySpec name255 = StoredSpec(std::string(255, 'N'), "n");
    EntrySpec name256 = StoredSpec(std::string(256, 'N'), "n");
    // The same pair for the extra field. Here the entry itself is extracted, which shows that its
    // data is found right behind 255 extra bytes.
    EntrySpec extra255 = StoredSpec("A.TXT", "a");
    extra255.extra = std::string(255, 'x');
    EntrySpec extra256 = StoredSpec("A.TXT", "a");
    extra256.extra = std::string(256, 'x');
    // What this record means depends on where it stands: as the first thing in the file it ends
    // the walk quietly, but after an entry, where a header or central header should follow, it is
    // reported as damage.
    const std::string endRecordOnly = ArchiveBuilder().Bytes();
    // Rows with a quiet end expect 0 when no filespec was given and 11 when one was given and
    // matched nothing. A declined overwrite still counts as a match and gives 0. The three rows
    // that write to the root rely on the host having /etc: the case-blind lookup finds it for the
    // entry ETC, the question is asked, and the empty input declines it. An entry name that does
    // not exist in the host's root would be written there, so keep ETC and the empty input.
    return {
        {"no argument: the usage text", {}, {}, "", unzekUsage, 0, {}, {}},
        {"empty arguments are no arguments", {}, {"", ""}, "", unzekUsage, 0, {}, {}},
        {"the archive does not exist", {}, {"ARC.ZEK"}, "", "File Not Found\r\n", 2, {}, {}},
        {"the archive's folder does not exist",
         {},
         {"NODIR\\ARC.ZEK"},
         "",
         "Path Not Found\r\n",
         3,
         {},
         {}},
        {"the archive is a folder",
         {{"ARC.ZEK/", ""}},
         {"ARC"},
         "",
         "Access Denied\r\n",
         5,
         {},
         {}},
        {"the archive is on another drive", {}, {"Q:ARC"}, "", "Path Not Found\r\n", 3, {}, {}},
        {"an empty archive file", {{"ARC.ZEK", ""}}, {"ARC"}, "", "", 0, {}, {}},
        {"an archive of nothing but the end record",
         {{"ARC.ZEK", endRecordOnly}},
         {"ARC"},
         "",
         "",
         0,
         {},
         {}},
        {"the end record where a header should follow",
         {{"ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "a").WithoutCentralDirectory().Bytes() +
                          endRecordOnly}},
         {"ARC", "NONE"},
         "",
         Damaged("ARC.ZEK"),
         128,
         {},
         {}},
        {"a file that is no archive",
         {{"ARC.ZEK", "This is plain text, not an archive."}},
         {"arc.zek"},
         "",
         Damaged("ARC.ZEK"),  // the name as upper-cased
         128,
         {},
         {}},
        {"a signature that differs in its last byte",
         {{"ARC.ZEK", "PK\x03\x05" + one.substr(4)}},
         {"ARC"},
         "",
         Damaged("ARC.ZEK"),
         128,
         {},
         {}},
        {"an archive that begins with a central header ends quietly",
         {{"ARC.ZEK", one.substr(36)}},
         {"ARC"},
         "",
         "",
         0,
         {},
         {}},
        {"nothing behind the first central header is read",
         {{"ARC.ZEK", one + "garbage that is never read"}},
         {"ARC"},
         "",
         Extracting("A.TXT"),
         0,
         {{"A.TXT", "a"}},
         {}},
        {"a compressed size with its top bit set is a damaged header",
         {{"ARC.ZEK", ArchiveBuilder().Entry(negative).Stored("B.TXT", "b").Bytes()}},
         {"ARC"},
         "",
         Damaged("ARC.ZEK"),
         128,
         {},
         {"A.TXT", "B.TXT"}},
        {"a compressed size of FFFFFFFFh as well",
         {{"ARC.ZEK", ArchiveBuilder().Entry(allOnes).Bytes()}},
         {"ARC", "NONE"},
         "",
         Damaged("ARC.ZEK"),
         128,
         {},
         {}},
        {"a skip past the end of the file ends the walk quietly",
         {{"ARC.ZEK", ArchiveBuilder().Entry(pastTheEnd).Bytes()}},
         {"ARC", "NONE"},
         "",
         "",
         11,  // a filespec that selects nothing
         {},
         {}},
        {"a name of 255 characters is read",
         {{"ARC.ZEK", ArchiveBuilder().Entry(name255).Stored("B.TXT", "b").Bytes()}},
         {"ARC", "B.TXT"},
         "",
         Extracting("B.TXT"),
         0,
         {{"B.TXT", "b"}},
         {}},
        {"a name of 256 characters is fatal",
         {{"ARC.ZEK", ArchiveBuilder().Entry(name256).Stored("B.TXT", "b").Bytes()}},
         {"ARC", "B.TXT"},
         "",
         Fatal("Filename of compressed file exceeds 255 characters!"),
         128,
         {},
         {"B.TXT"}},
        {"an extra field of 255 bytes is read",
         {{"ARC.ZEK", ArchiveBuilder().Entry(extra255).Stored("B.TXT", "b").Bytes()}},
         {"ARC"},
         "",
         Extracting("A.TXT") + Extracting("B.TXT"),
         0,
         {{"A.TXT", "a"}, {"B.TXT", "b"}},
         {}},
        {"an extra field of 256 bytes is fatal",
         {{"ARC.ZEK", ArchiveBuilder().Entry(extra256).Bytes()}},
         {"ARC"},
         "",
         Fatal("Extra field of compressed file exceeds 255 characters!"),
         128,
         {},
         {"A.TXT"}},
        {"the archive ends inside a header: the sizes read as FFh",
         {{"ARC.ZEK", "PK\x03\x04" + HeaderBody(1, 5, 0).substr(0, 12)}},
         {"ARC"},
         "",
         Damaged("ARC.ZEK"),
         128,
         {},
         {}},
        {"the archive ends inside a header: the name length reads as FFFFh",
         {{"ARC.ZEK", "PK\x03\x04" + HeaderBody(1, 5, 0).substr(0, 22)}},
         {"ARC"},
         "",
         Fatal("Filename of compressed file exceeds 255 characters!"),
         128,
         {},
         {}},
        {"the archive ends inside an unselected entry's data",
         {{"ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "a").WithoutCentralDirectory().Bytes() +
                          "PK\x03\x04" + HeaderBody(100, 5, 0) + "B.TXT" + "short"}},
         {"ARC", "NONE"},
         "",
         "",
         11,  // a filespec that selects nothing
         {},
         {}},
        {"no central directory: after a skip that reached the end, a quiet end",
         {{"ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "a").WithoutCentralDirectory().Bytes()}},
         {"ARC", "NONE"},
         "",
         "",
         11,  // a filespec that selects nothing
         {},
         {"A.TXT"}},
        {"no central directory: after an extracted entry, the missing signature is fatal",
         {{"ARC.ZEK", ArchiveBuilder().Stored("A.TXT", "a").WithoutCentralDirectory().Bytes()}},
         {"ARC"},
         "",
         Extracting("A.TXT") + Damaged("ARC.ZEK"),
         128,
         {{"A.TXT", "a"}},
         {}},
        {"an entry that no filespec selects produces no output",
         {{"ARC.ZEK", two}},
         {"ARC", "C.*"},
         "",
         "",
         11,  // a filespec that selects nothing
         {},
         {"A.TXT", "B.DAT"}},
        {"test opens TEST.ZEK",
         {{"TEST.ZEK", one}},
         {"test"},
         "",
         Extracting("A.TXT"),
         0,
         {{"A.TXT", "a"}},
         {}},
        {"test opens test.zek by the case-blind lookup",
         {{"test.zek", one}},
         {"test"},
         "",
         Extracting("A.TXT"),
         0,
         {{"A.TXT", "a"}},
         {}},
        {"a name with a dot gets no extension",
         {{"TEST.ZEK", one}},
         {"test."},
         "",
         "File Not Found\r\n",
         2,
         {},
         {}},
        {"the archive name is shown upper-cased",
         {{"TEST.ZEK", "damaged"}},
         {"test.zek"},
         "",
         Damaged("TEST.ZEK"),
         128,
         {},
         {}},
        {"a filespec selects by name",
         {{"ARC.ZEK", two}},
         {"ARC", "*.DAT"},
         "",
         Extracting("B.DAT"),
         0,
         {{"B.DAT", "b"}},
         {"A.TXT"}},
        {"filespecs are tried in turn",
         {{"ARC.ZEK", two}},
         {"ARC", "B.DAT", "a.txt"},
         "",
         Extracting("A.TXT") + Extracting("B.DAT"),
         0,
         {{"A.TXT", "a"}, {"B.DAT", "b"}},
         {}},
        {"a plain file's name is a filespec",
         {{"ARC.ZEK", two}, {"B.DAT", "old"}},
         {"ARC", "B.DAT"},
         "n\n",
         "WARNING: B.DAT already exists.  Overwrite (Y/N)? n\r\n",
         0,
         {{"B.DAT", "old"}},
         {"A.TXT"}},
        {"a folder is the output path",
         {{"ARC.ZEK", one}, {"OUT/", ""}},
         {"ARC", "OUT"},
         "",
         Extracting("OUT\\A.TXT"),
         0,
         {{"OUT/A.TXT", "a"}},
         {"A.TXT"}},
        {"a folder typed with its backslash gets one backslash",
         {{"ARC.ZEK", one}, {"OUT/", ""}},
         {"ARC", "OUT\\"},
         "",
         Extracting("OUT\\A.TXT"),
         0,
         {{"OUT/A.TXT", "a"}},
         {}},
        {"a folder typed with a slash",
         {{"ARC.ZEK", one}, {"OUT/", ""}},
         {"ARC", "OUT/"},
         "",
         Extracting("OUT\\A.TXT"),
         0,
         {{"OUT/A.TXT", "a"}},
         {}},
        {"the output path keeps the case it was typed in",
         {{"ARC.ZEK", one}, {"OUT/", ""}},
         {"ARC", "out"},
         "",
         Extracting("out\\A.TXT"),
         0,
         {{"OUT/A.TXT", "a"}},
         {}},
        {"a nested output path",
         {{"ARC.ZEK", one}, {"OUT/SUB/", ""}},
         {"ARC", "out/sub/"},
         "",
         Extracting("out\\sub\\A.TXT"),
         0,
         {{"OUT/SUB/A.TXT", "a"}},
         {}},
        {"of two folders the later wins, even after filespecs",
         {{"ARC.ZEK", two}, {"ONE/", ""}, {"TWO/", ""}},
         {"ARC", "ONE", "*.TXT", "TWO"},
         "",
         Extracting("TWO\\A.TXT"),
         0,
         {{"TWO/A.TXT", "a"}},
         {"ONE/A.TXT", "B.DAT", "TWO/B.DAT"}},
        {"a name of nothing that exists is a filespec",
         {{"ARC.ZEK", two}},
         {"ARC", "NOWHERE"},
         "",
         "",
         11,  // a filespec that selects nothing
         {},
         {"A.TXT", "NOWHERE"}},
        {"a wildcard argument is a filespec even when a folder matches first",
         {{"ARC.ZEK", ArchiveBuilder().Stored("README", "r").Stored("A.TXT", "a").Bytes()},
          {"SUBDIR/", ""}},
         {"ARC", "*"},
         "",
         Extracting("README"),
         0,
         {{"README", "r"}},
         {"SUBDIR/README", "A.TXT"}},
        {"*.* in a folder whose first entry is a folder",
         {{"ARC.ZEK", two}, {"AAA/", ""}},
         {"ARC", "*.*"},
         "",
         Extracting("A.TXT") + Extracting("B.DAT"),
         0,
         {{"A.TXT", "a"}, {"B.DAT", "b"}},
         {"AAA/A.TXT"}},
        {"a question mark makes a filespec too",
         {{"ARC.ZEK", two}, {"OUT/", ""}},
         {"ARC", "OU?"},
         "",
         "",
         11,  // a filespec that selects nothing
         {},
         {"OUT/A.TXT", "A.TXT"}},
        {".. is the parent folder",
         {{"work/ARC.ZEK", one}},
         {"work\\ARC", "work\\.."},
         "",
         Extracting("work\\..\\A.TXT"),
         0,
         {{"A.TXT", "a"}},
         {"work/A.TXT"}},
        {"..\\ as well",
         {{"work/ARC.ZEK", one}, {"OUT/", ""}},
         {"work\\ARC", "work\\..\\OUT\\"},
         "",
         Extracting("work\\..\\OUT\\A.TXT"),
         0,
         {{"OUT/A.TXT", "a"}},
         {}},
        {". is the working folder",
         {{"ARC.ZEK", one}},
         {"ARC", "."},
         "",
         Extracting(".\\A.TXT"),
         0,
         {{"A.TXT", "a"}},
         {}},
        {"the root as output path keeps its backslash",
         {{"ARC.ZEK", ArchiveBuilder().Stored("ETC", "never written").Bytes()}},
         {"ARC", "\\"},
         "",
         "WARNING: \\ETC already exists.  Overwrite (Y/N)? \r\n",
         0,
         {},
         {"ETC"}},
        {"the root typed as / on this host",
         {{"ARC.ZEK", ArchiveBuilder().Stored("ETC", "never written").Bytes()}},
         {"ARC", "/"},
         "",
         "WARNING: \\ETC already exists.  Overwrite (Y/N)? \r\n",
         0,
         {},
         {"ETC"}},
        {"C:\\ as output path",
         {{"ARC.ZEK", ArchiveBuilder().Stored("ETC", "never written").Bytes()}},
         {"ARC", "c:\\"},
         "",
         "WARNING: c:\\ETC already exists.  Overwrite (Y/N)? \r\n",
         0,
         {},
         {"ETC"}},
        {"the root of another drive is a filespec",
         {{"ARC.ZEK", one}},
         {"ARC", "Q:\\"},
         "",
         "",
         11,  // a filespec that selects nothing
         {},
         {"A.TXT"}},
    };
}

}  // namespace

TEST(UnzekSpine, StopsAndGoesOnAsTheTableSays) {
    for (const SpineCase& c : SpineCases()) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, so that no file of an earlier row can raise an overwrite
        // question or satisfy a check.
        TempDir dir;
        dir.WriteAll(c.files);
        RunResult run = RunProgram(unzekPath, c.args, c.input, dir.Path());
        // The banner comes first in every run, even when the program stops at the usage text or at
        // a missing archive.
        EXPECT_EQ(run.output, unzekBanner + c.expected);
        EXPECT_EQ(run.exitCode, c.exitCode);
        ExpectFiles(dir, c.after, c.absent);
    }
}

// The name itself has no dot, only the directory before it. The file exists without an extension,
// so the damage message proves that it was opened; had ".ZEK" been added, the run would end with
// "File Not Found" and code 2.
TEST(UnzekSpine, ArchiveNamesWithADotInTheirDirectoryGetNoExtension) {
    TempDir dir;
    dir.MakeDir("work");
    dir.Write("test", "damaged");
    dir.Write("dir.x/test", "damaged too");
    RunResult run = RunProgram(unzekPath, {"..\\test"}, "", dir.PathOf("work"));
    EXPECT_EQ(run.output, unzekBanner + Damaged("..\\TEST"));
    EXPECT_EQ(run.exitCode, 128);

    // Here the dot is in a named folder rather than in "..", and the path is absolute, with the
    // drive letter standing for the host's root.
    std::string absolute = "c:" + dir.Path() + "/dir.x/test";  // "/" becomes "\"
    std::string shown;
    // The expected name has to be worked out here because it contains the temporary folder's path.
    // Only ASCII letters change, by subtracting 32: "t" (116) becomes "T" (84).
    for (char c : absolute) {
        shown.push_back(c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
    }
    run = RunProgram(unzekPath, {absolute}, "", dir.PathOf("work"));
    EXPECT_EQ(run.output, unzekBanner + Damaged(shown));
    EXPECT_EQ(run.exitCode, 128);
}

// Twenty-five entries and as many filespecs, each matching exactly one entry, so the list of
// extracted files tells which filespecs were kept. Going over the limit is no error: the exit code
// stays 0.
TEST(UnzekSpine, UsesTheFirstTwentyFilespecs) {
    TempDir dir;
    ArchiveBuilder archive;
    std::vector<std::string> args = {"ARC"};
    std::string expected;
    for (int i = 1; i <= 25; ++i) {
        // The leading zero gives every name the same length, F01.TXT to F25.TXT.
        std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT";
        archive.Stored(name, name);
        args.push_back(name);
        if (i <= 20) {
            expected += Extracting(name);
        }
    }
    dir.Write("ARC.ZEK", archive.Bytes());
    RunResult run = RunProgram(unzekPath, args, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + expected);  // the other five without a message
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(dir.Exists("F20.TXT"));
    // F20 and F21 are the two sides of the limit.
    EXPECT_FALSE(dir.Exists("F21.TXT"));
    EXPECT_FALSE(dir.Exists("F25.TXT"));
}

TEST(UnzekSpine, SkipsLandBehindTheNextUndeliveredByte) {
    // The first entry's data fills the archive buffer so that the second header ends exactly
    // at byte 8192: the skip over the second entry starts with the whole buffer delivered.
    struct SkipCase {
        const char* what;
        std::string secondData;
    };
    // B.TXT's data begins at 8192. The three bytes stay within the next buffer, the empty entry
    // must not move the position at all, and 20000 bytes lead to offset 28192, past two further
    // buffer ends at 16384 and 24576.
    const SkipCase cases[] = {
        {"a skip of three bytes", "xyz"},
        {"a skip of no bytes", ""},
        {"a skip across the next buffer", std::string(20000, 's')},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Each of the first two headers takes 30 bytes plus 5 for the name, 70 together. With 8192
        // - 70 = 8122 bytes of data, A.TXT ends at 8157 and B.TXT's header fills 8157 to 8191.
        std::string archive = ArchiveBuilder()
                                  .Stored("A.TXT", std::string(8192 - 70, 'a'))
                                  .Stored("B.TXT", c.secondData)
                                  .Stored("C.TXT", "ccc")
                                  .Stored("D.TXT", "ddd")
                                  .Bytes();
        // Checks the offsets worked out above against the real archive, since another layout would
        // leave the test passing without reaching the buffer's edge.
        ASSERT_EQ(archive.substr(8192, c.secondData.size()), c.secondData);
        dir.Write("ARC.ZEK", archive);
        // A.TXT and B.TXT are not selected, so both are skipped. C.TXT shows that the skip landed
        // on the right byte, D.TXT that the walk is still in step after an extraction.
        RunResult run = RunProgram(unzekPath, {"ARC", "C.TXT", "D.TXT"}, "", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + Extracting("C.TXT") + Extracting("D.TXT"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(dir.Read("C.TXT"), "ccc");
        EXPECT_EQ(dir.Read("D.TXT"), "ddd");
    }
}

TEST(UnzekSpine, WalksPastManyBuffersOfSkippedEntries) {
    TempDir dir;
    ArchiveBuilder archive;
    // Sizes grow by 37 from 1000 to 2443, so the headers fall at ever different places in the
    // buffer. Together the skipped entries take 70330 bytes, more than eight buffers of 8192.
    for (int i = 0; i < 40; ++i) {
        archive.Stored("S" + std::to_string(i) + ".DAT",
                       std::string(size_t{1000} + 37 * static_cast<size_t>(i), 'x'));
    }
    archive.Stored("LAST.TXT", "last");
    dir.Write("ARC.ZEK", archive.Bytes());
    // Only the last entry matches, so a skip that is off by one byte anywhere before it would lose
    // it.
    RunResult run = RunProgram(unzekPath, {"ARC", "*.TXT"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + Extracting("LAST.TXT"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("LAST.TXT"), "last");
}

TEST(UnzekSpine, AFailedBlockReadEndsWithDosCode) {
    // The process's own memory file fails every read at offset 0.
    TempDir dir;
    // The link opens like an ordinary archive, which moves the failure from the open to the first
    // read. This needs a Linux host with /proc.
    ASSERT_EQ(symlink("/proc/self/mem", dir.PathOf("ARC.ZEK").c_str()), 0);
    RunResult run = RunProgram(unzekPath, {"ARC"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner);  // nothing of the program's own
    // 30 is the DOS code for a read fault.
    EXPECT_EQ(run.exitCode, 30);         // EIO on a read
}

// The archive holds an entry with its own name, and the user agrees to overwrite it. Opening the
// output must then fail before anything is cut, because the walk still needs the rest of the
// archive: B.TXT coming out afterwards shows that it goes on.
TEST(UnzekSpine, NeverTruncatesTheArchiveItReads) {
    TempDir dir;
    const std::string archive =
        ArchiveBuilder().Stored("ARC.ZEK", "evil").Stored("B.TXT", "b").Bytes();
    // Lower case on the host, so the entry ARC.ZEK meets the archive only through the case-blind
    // lookup and not by an equal spelling.
    dir.Write("arc.zek", archive);
    RunResult run = RunProgram(unzekPath, {"ARC"}, "y\n", dir.Path());
    EXPECT_EQ(run.output, unzekBanner +
                              "WARNING: ARC.ZEK already exists.  Overwrite (Y/N)? y\r\n"
                              "I/O Error # 32\r\n"  // sharing violation
                              "Could not open output file ARC.ZEK!  Skipping to next file ...\r\n" +
                              Extracting("B.TXT"));
    // Only that the run reports a failure is fixed here, not the code.
    EXPECT_NE(run.exitCode, 0);
    // Compares every byte, so a partial overwrite would show as well as a truncation.
    EXPECT_EQ(dir.Read("arc.zek"), archive);
    EXPECT_EQ(dir.Read("B.TXT"), "b");
}
