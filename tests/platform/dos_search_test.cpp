// The directory search: 8.3 names and aliases, DOS's own matching, attributes, sizes and
// dates of host entries.
#include "platform/dos_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Sets access and modification time alike, to a whole second. A failed ASSERT_EQ leaves only this
// helper, so the calling test goes on after it.
void SetModified(const std::string& path, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// One search and what it must give. `expected` is in the order of the reports, and `firstResult`
// is FindFirst's return: 0 for a match, 2 when nothing matches, 3 when the directory part cannot
// be followed.
struct PatternCase {
    std::string pattern;
    uint8_t mask;
    Names expected;
    uint16_t firstResult;
};

}  // namespace

using DosSearch = PlatformTest;

// An alias is up to six valid characters, "~", a number and the extension cut to three. The number
// is counted per whole 8.3 name, so LONGFI~1 occurs with both DAT and TEX. Needs a host file
// system that tells upper from lower case, for Readme.TXT and README.TXT.
TEST_F(DosSearch, GivesValidNamesUpperCasedAndOthersAnAlias) {
    const char* hostNames[] = {
        "a.txt",
        "Readme.TXT",
        "README.TXT",
        "longfilename.text",
        "longfilename.data",
        "longname1.txt",
        "longname2.txt",
        "a.b.c",
        "ab~1.c",
        ".profile",
        "my file.txt",
        "x+y",
        "abc.",
        "+++.txt",
        "a.html",
        "\xE9t\xE9.txt",
        "~tilde",
        "UPPER",
        "lower",
        "ok!#$%&'()-@^_`{}~.z",
    };
    for (const char* name : hostNames) {
        dir.Write(name, "x");
    }
    // Sorted by 8.3 name, byte for byte: "." before letters, "~" after them.
    const Names expected = {
        "A.TXT",          //
        "ABC~1",          // a dot with nothing behind it
        "AB~1.C",         // a valid name of its own
        "AB~2.C",         // several dots: the alias after the one that exists
        "A~1.HTM",        // extensions keep three characters
        "LONGFI~1.DAT",   //
        "LONGFI~1.TEX",   //
        "LONGNA~1.TXT",   //
        "LONGNA~2.TXT",   //
        "LOWER",          //
        "MYFILE~1.TXT",   // blanks are left out
        "OK!#$%~1.Z",     // too long, though every mark is valid
        "PROFIL~1",       // a leading dot is no extension
        "README.TXT",     // the upper-case spelling comes first in byte order
        "README~1.TXT",   // ... so its twin gets an alias
        "UPPER",          //
        "XY~1",           // "+" is not valid
        "~1.TXT",         // no valid character before the dot
        "~TILDE",         //
        "\xE9T\xE9.TXT",  // bytes 80h-FFh are valid
    };
    // The mask must include 02h here: a host name with a leading dot counts as hidden, and
    // PROFIL~1 would be missing without it.
    EXPECT_EQ(Found("*.*", 0x3F), expected);
}

TEST_F(DosSearch, CountsAliasesPastNine) {
    for (int i = 1; i <= 11; ++i) {
        dir.Write("longname_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "");
    }
    // The reports stay in byte order of the 8.3 names: at the sixth character "A" (41h) sorts
    // before "~" (7Eh), so LONGN~10 follows LONGNA~9.
    const Names expected = {
        "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT", "LONGNA~4.TXT",
        "LONGNA~5.TXT", "LONGNA~6.TXT", "LONGNA~7.TXT", "LONGNA~8.TXT",
        "LONGNA~9.TXT", "LONGN~10.TXT", "LONGN~11.TXT",  // BASE~N keeps 8 characters
    };
    EXPECT_EQ(Found("*.*", 0x3F), expected);
}

TEST_F(DosSearch, AliasesDependOnTheNamesNotOnTheirCreation) {
    const std::vector<std::string> names = {"zeta long name.txt", "alpha long name.txt",
                                            "Mixed Case Name.txt", "mixed case name.txt",
                                            "several.dots.here.txt"};
    dir.MakeDir("first");
    dir.MakeDir("second");
    // The second directory gets the same names in reverse order of creation: at i = 0 it is given
    // names[4], the first one names[0]. An alias numbered by creation or by the host's directory
    // order could then differ between the two.
    for (size_t i = 0; i < names.size(); ++i) {
        dir.Write("first/" + names[i], "");
        dir.Write("second/" + names[names.size() - 1 - i], "");
    }
    // The host directories are lower case, so this relies on path components being found
    // regardless of case.
    Names first = Found("FIRST\\*.*", 0x3F);
    EXPECT_EQ(first, Found("SECOND\\*.*", 0x3F));
    const Names expected = {"ALPHAL~1.TXT", "MIXEDC~1.TXT", "MIXEDC~2.TXT", "SEVERA~1.TXT",
                            "ZETALO~1.TXT"};
    EXPECT_EQ(first, expected);
}

TEST_F(DosSearch, MatchesAsDosDoes) {
    for (const char* name : {"A.TXT", "AB.TXT", "README", "B.DAT", "ABC.TX"}) {
        dir.Write(name, "x");
    }
    dir.MakeDir("SUB");
    dir.Write("SUB/X.TXT", "x");
    dir.Write("SUB/Y", "y");
    const PatternCase cases[] = {
        {"*.*", 0x10, {"A.TXT", "AB.TXT", "ABC.TX", "B.DAT", "README", "SUB"}, 0},
        {"*.*", 0x00, {"A.TXT", "AB.TXT", "ABC.TX", "B.DAT", "README"}, 0},
        {"*", 0x10, {"README", "SUB"}, 0},         // no extension
        {"A?.TXT", 0x10, {"A.TXT", "AB.TXT"}, 0},  // "?" matches the blank padding
        {"*.TXT", 0x10, {"A.TXT", "AB.TXT"}, 0},
        {"*.TX?", 0x10, {"A.TXT", "AB.TXT", "ABC.TX"}, 0},
        {"A*.*", 0x10, {"A.TXT", "AB.TXT", "ABC.TX"}, 0},
        {"A*", 0x10, {}, 2},
        {"?", 0x10, {}, 2},
        {"??????", 0x10, {"README", "SUB"}, 0},
        {"?????", 0x10, {"SUB"}, 0},
        {"readme", 0x10, {"README"}, 0},
        {"b.dat", 0x00, {"B.DAT"}, 0},
        {"sub", 0x10, {"SUB"}, 0},
        {"sub", 0x00, {}, 2},  // a directory outside the mask
        {"SUB\\*.*", 0x10, {"X.TXT", "Y"}, 0},
        {"sub/*", 0x10, {"Y"}, 0},
        {".\\SUB\\X.TXT", 0x00, {"X.TXT"}, 0},
        {"SUB\\..\\B.DAT", 0x00, {"B.DAT"}, 0},
        {"*.D*", 0x00, {"B.DAT"}, 0},
        {"README.", 0x00, {"README"}, 0},  // an empty extension field
        {"A.TXTX", 0x00, {}, 2},           // a name without wildcards is never cut to 8.3
        {"A.TX?", 0x00, {"A.TXT"}, 0},     // a pattern compares the 8 and 3 characters
        {"ABCDEFGHIJ", 0x00, {}, 2},
        {"NOSUCH.TXT", 0x10, {}, 2},
        {"NOSUCH\\*.*", 0x10, {}, 3},  // the directory part leads nowhere
        {"B.DAT\\*.*", 0x10, {}, 3},   // ... or to a file
        {"S*\\X.TXT", 0x10, {}, 3},    // only the last component may hold wildcards
        {"Q:*.*", 0x10, {}, 3},        // the only drive is C:
        {"C:*.TXT", 0x10, {"A.TXT", "AB.TXT"}, 0},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.pattern + " mask " + std::to_string(c.mask));
        SearchRec search;
        EXPECT_EQ(FindFirst(c.pattern, c.mask, search), c.firstResult);
        // Found drops the result code, so codes 2 and 3 both give an empty list; that is why
        // FindFirst is checked on its own above.
        EXPECT_EQ(Found(c.pattern, c.mask), c.expected);
    }
}

// 18 is DOS's "no more files". Asking again after the end gives the same answer and does not start
// the search over.
TEST_F(DosSearch, FindNextEndsWithEighteen) {
    dir.Write("ONE", "1");
    SearchRec search;
    ASSERT_EQ(FindFirst("*", 0x00, search), 0);
    EXPECT_EQ(search.found.name, "ONE");
    EXPECT_EQ(FindNext(search), 18);
    EXPECT_EQ(FindNext(search), 18);
}

TEST_F(DosSearch, AbsolutePathsStartAtTheRoot) {
    dir.Write("F.TXT", "x");
    std::string absolute = dir.Path() + "/F.TXT";  // "/" separates as "\" does
    EXPECT_EQ(Found(absolute, 0x00), Names{"F.TXT"});
    EXPECT_EQ(Found("C:" + absolute, 0x00), Names{"F.TXT"});
    std::string dos = absolute;
    // Only the separators change; the letters keep the host's case.
    for (char& c : dos) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(Found(dos, 0x00), Names{"F.TXT"});
}

TEST_F(DosSearch, NeverReportsDotEntries) {
    dir.Write("A", "");
    dir.MakeDir("D");
    // 3Fh lets every kind of entry through, so the mask cannot be the reason that "." and ".." are
    // missing.
    EXPECT_EQ(Found("*.*", 0x3F), (Names{"A", "D"}));
    EXPECT_EQ(Found("D\\*.*", 0x3F), Names{});
    // The pattern written out in full matches whatever "*.*" does, so the dot entries must stay
    // out for this spelling too.
    EXPECT_EQ(Found("D\\????????.???", 0x3F), Names{});
}

TEST_F(DosSearch, FindsTheDotEntriesByNameAsFolders) {
    // As DOS finds them in a subdirectory, so that "." and ".." can name an output folder.
    dir.MakeDir("D");
    for (const char* name : {".", "..", "D\\.", "D\\..", "D/.."}) {
        SCOPED_TRACE(name);
        SearchRec search;
        ASSERT_EQ(FindFirst(name, 0x10, search), 0);
        EXPECT_EQ(search.found.attribute, 0x10);  // not hidden
        // The mask applies to names without wildcards as well: without 10h the folder counts as
        // not found.
        EXPECT_EQ(FindFirst(name, 0x00, search), 2);
    }
}

// The attribute bits are 01h read-only, 02h hidden, 04h system, 10h directory and 20h archive. A
// file with no write bit at all is read-only, a FIFO is reported as a system entry, and a link
// takes the attribute and size of its target.
TEST_F(DosSearch, ReportsAttributesFromTheHostMode) {
    dir.Write("PLAIN.TXT", "plain");
    dir.Write("RO.TXT", "ro");
    ASSERT_EQ(chmod(dir.PathOf("RO.TXT").c_str(), 0444), 0);
    dir.Write("WONLY.TXT", "w");  // a write bit for the group only is still writable
    ASSERT_EQ(chmod(dir.PathOf("WONLY.TXT").c_str(), 0020), 0);
    dir.Write(".hidden", "h");
    dir.MakeDir("DIR");
    dir.MakeDir("RODIR");
    ASSERT_EQ(chmod(dir.PathOf("RODIR").c_str(), 0555), 0);
    ASSERT_EQ(mkfifo(dir.PathOf("FIFO").c_str(), 0644), 0);
    // LINK.TXT must report 5, the length of "plain", and not the 9 characters of the link's own
    // text.
    ASSERT_EQ(symlink("PLAIN.TXT", dir.PathOf("LINK.TXT").c_str()), 0);
    ASSERT_EQ(symlink("DIR", dir.PathOf("LINKDIR").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE", dir.PathOf("DANGLING").c_str()), 0);

    struct AttributeCase {
        std::string name;
        uint8_t attribute;
        int32_t size;
    };
    const AttributeCase all[] = {
        {"DIR", 0x10, 0},      {"FIFO", 0x04, 0},    {"HIDDEN~1", 0x22, 1},
        {"LINK.TXT", 0x20, 5}, {"LINKDIR", 0x10, 0}, {"PLAIN.TXT", 0x20, 5},
        {"RO.TXT", 0x21, 2},   {"RODIR", 0x11, 0},   {"WONLY.TXT", 0x20, 1},
    };
    SearchRec search;
    size_t index = 0;
    for (uint16_t result = FindFirst("*.*", 0x3F, search); result == 0;
         result = FindNext(search), ++index) {
        SCOPED_TRACE(search.found.name);
        // Has to be fatal: one entry too many would make the lines below read past the end of the
        // table.
        ASSERT_LT(index, std::size(all));  // the dangling link is not reported
        EXPECT_EQ(search.found.name, all[index].name);
        EXPECT_EQ(search.found.attribute, all[index].attribute);
        EXPECT_EQ(search.found.size, all[index].size);
    }
    // Catches a search that ends early, which the checks inside the loop cannot see.
    EXPECT_EQ(index, std::size(all));

    // Bits 02h, 04h and 10h in the mask add hidden, system and directory entries to the plain
    // files. Bits 01h and 20h change nothing: RO.TXT is found with mask 00h, and mask 01h does not
    // narrow the search to it.
    const PatternCase masks[] = {
        {"*.*", 0x00, {"LINK.TXT", "PLAIN.TXT", "RO.TXT", "WONLY.TXT"}, 0},
        {"*.*", 0x01, {"LINK.TXT", "PLAIN.TXT", "RO.TXT", "WONLY.TXT"}, 0},
        {"*.*", 0x20, {"LINK.TXT", "PLAIN.TXT", "RO.TXT", "WONLY.TXT"}, 0},
        {"*.*", 0x02, {"HIDDEN~1", "LINK.TXT", "PLAIN.TXT", "RO.TXT", "WONLY.TXT"}, 0},
        {"*.*", 0x04, {"FIFO", "LINK.TXT", "PLAIN.TXT", "RO.TXT", "WONLY.TXT"}, 0},
        {"*.*",
         0x10,
         {"DIR", "LINK.TXT", "LINKDIR", "PLAIN.TXT", "RO.TXT", "RODIR", "WONLY.TXT"},
         0},
        {"*.*", 0x23, {"HIDDEN~1", "LINK.TXT", "PLAIN.TXT", "RO.TXT", "WONLY.TXT"}, 0},
        {"DANGLING", 0x3F, {}, 2},
        {"FIFO", 0x10, {}, 2},
        {"HIDDEN~1", 0x10, {}, 2},
        {"HIDDEN~1", 0x02, {"HIDDEN~1"}, 0},
    };
    for (const PatternCase& c : masks) {
        SCOPED_TRACE(c.pattern + " mask " + std::to_string(c.mask));
        EXPECT_EQ(Found(c.pattern, c.mask), c.expected);
    }
}

TEST_F(DosSearch, ReportsTheSizeAndThePackedLocalTime) {
    dir.Write("NEW.TXT", "12345");
    // Set after the write, which would itself move the modification time. The fixture's TZ=UTC
    // makes local time equal to the UTC time given here.
    SetModified(dir.PathOf("NEW.TXT"), 981173107);  // 2001-02-03 04:05:07 UTC
    dir.Write("OLD.TXT", "");
    SetModified(dir.PathOf("OLD.TXT"), 86400);  // 1970-01-02: before 1980
    dir.Write("BIG.DAT", "");
    // One byte more than an int32_t can hold, so the reported size is capped. EDGE.DAT below has
    // the largest size that still fits and is reported exactly.
    std::filesystem::resize_file(dir.PathOf("BIG.DAT"), uint64_t{1} << 31);  // sparse
    dir.Write("EDGE.DAT", "");
    std::filesystem::resize_file(dir.PathOf("EDGE.DAT"), INT32_MAX);

    struct EntryCase {
        std::string name;
        uint16_t time, date;
        int32_t size;
    };
    // Time packs hours, minutes and halved seconds: 04:05:07 gives 8192 + 160 + 3 = 8355. Date
    // packs years since 1980, month and day: 2001-02-03 gives 10752 + 64 + 3 = 10819.
    const EntryCase cases[] = {
        {"NEW.TXT", (4 << 11) | (5 << 5) | 3, (21 << 9) | (2 << 5) | 3, 5},  // seconds halved
        {"OLD.TXT", 0, (1 << 5) | 1, 0},                                     // 1980-01-01 00:00:00
        {"BIG.DAT", 0, 0, INT32_MAX},  // 2 GiB reports 2^31 - 1
        {"EDGE.DAT", 0, 0, INT32_MAX},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        SearchRec search;
        ASSERT_EQ(FindFirst(c.name, 0x00, search), 0);
        EXPECT_EQ(search.found.size, c.size);
        // Date 0 marks the files whose time was left as created and cannot be predicted. No real
        // date packs to 0, since month and day start at 1: even 1980-01-01 gives 33.
        if (c.date != 0) {
            EXPECT_EQ(search.found.time, c.time);
            EXPECT_EQ(search.found.date, c.date);
        }
    }
}
