// The filename unit: upper-casing, decimal text, and the filespec rule with what it is made
// of: the expansion of both paths, their split into directory, name and extension, and the
// wildcard comparison.
#include "shared/filename.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

// The working directory as DOS shows it: below C:\, "\" between components, a-z upper-cased.
std::string DosFormOf(const std::string& hostPath) {
    std::string dos = "C:";
    for (char c : hostPath) {
        dos.push_back(c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
    }
    return dos;
}

// A working directory of six 50-character folders below dir: deeper than 255 characters.
std::string MakeDeepFolder(const TempDir& dir) {
    std::string deep = dir.Path();
    for (int i = 0; i < 6; ++i) {
        deep += "/" + std::string(50, 'd');
    }
    std::filesystem::create_directories(deep);
    return deep;
}

struct MatchCase {
    std::string first, second;
    bool expected;
};

void ExpectMatches(const MatchCase& c) {
    SCOPED_TRACE(c.first + " | " + c.second);
    EXPECT_EQ(MatchFileSpec(Text255(c.first), Text255(c.second)), c.expected);
}

// The wildcard comparison, each pair tried as names and, where both fit the 3 characters of
// an extension, as extensions.
const MatchCase wildCases[] = {
    {"", "", true},              // two empty texts
    {"", "*", true},             // an empty text matches nothing but stars
    {"***", "", true},           //
    {"", "A", false},            //
    {"", "?", false},            // "?" needs exactly one character
    {"", "TXT", false},          // the extension of "*" against TXT
    {"*", "TXT", true},          //
    {"*", "", true},             //
    {"*", "*", true},            // a star against a star
    {"?", "*", true},            // a "?" consumes a facing "*" as one character
    {"*", "?", true},            //
    {"??", "*", false},          // ... so the second "?" has nothing left
    {"*", "??", false},          //
    {"?", "**", true},           // the rest of B is only stars
    {"A?", "A", false},          // A?.TXT does not match A.TXT
    {"A?", "AB", true},          //
    {"ABC*", "ABC", true},       // a star takes the empty run
    {"*A*", "XAY", true},        // A between two stars
    {"*A*", "XBY", false},       //
    {"readme", "README", true},  // a-z fold to A-Z
    {"README", "readme", true},  //
    {"A*B", "AXXB", true},       //
    {"A*B", "AXXC", false},      //
    {"X", "*", true},            // stars count in the second text too
    {"XY", "X*Z", false},        //
    {"A**", "A", true},          // stars left over at the end are skipped
    {"*?", "", false},           //
    {"*?", "A", true},           //
    {"*A", "*B", false},         //
    {"AB", "A", false},          //
    {"A", "AB", false},          //
    {"A?C", "ABC", true},        //
    {"A?C", "ABD", false},       //
    {"\xE4", "\xC4", false},     // only a..z fold: bytes above 7Fh must be equal
    {"[", "{", false},           // 5Bh and 7Bh are no letters
    {"@", "`", false},           //
    {"a*c*e", "ABCDE", true},    //
    {"*B*D", "ABCDE", false},    // D is not the last character
};

// Relative to a working directory below the root.
const MatchCase specCases[] = {
    {"*.*", "README", true},  // an empty extension matches a lone "*"
    {"*.*", "A.TXT", true},
    {"*", "README", true},
    {"*", "A.TXT", false},  // "*" only takes names without an extension
    {"*.", "A.TXT", false},
    {"*.", "README", true},
    {"*", "A.", true},  // a dot with nothing behind it is no extension
    {"A", "A.", true},
    {"A?.TXT", "A.TXT", false},
    {"A?.TXT", "AB.TXT", true},
    {"ABC*.TXT", "ABC.TXT", true},
    {"*A*", "XAY", true},
    {"readme.txt", "README.TXT", true},
    {"README.TXT", "readme.txt", true},
    {"LONGNAME.TXT", "LONGNAME9.TXT", true},  // 8 characters of name
    {"LONGNAMX.TXT", "LONGNAME9.TXT", false},
    {"*.TXT", "A.TXTX", true},  // 3 characters of extension
    {"*.TXT", "A.TX", false},
    {"*.ABC", "X.ABCDE", true},
    {"*.*", "A.B.C", true},  // the first dot splits: name A, extension B.C
    {"A.*", "A.B.C", true},
    {"*.C", "A.B.C", false},
    {"*.B.C", "A.B.C", true},
    {"*.PRO", ".PROFILE", true},  // no name, the extension PRO
    {"*", ".PROFILE", false},
    {"DIR.X\\*", "DIR.X\\FILE", true},  // a dot in the directory is not the extension's
    {"*.X", "DIR.X\\FILE", false},
    {"*.*", "SUB\\A.TXT", false},  // another directory
    {"*.*", "SUB/A.TXT", true},    // one name, SUB/A: "/" does not separate
    {"SUB/*.TXT", "SUB/A.TXT", true},
    {"SUB\\*.*", "SUB\\A.TXT", true},
    {"sub\\*.*", "SUB\\A.TXT", true},
    {"SUB\\*.*", "A.TXT", false},
    {"\\*.*", "A.TXT", false},  // the root is not the working directory
    {"..\\*.*", "..\\A.TXT", true},
    {"X\\..\\*.*", "A.TXT", true},
    {"Q:*.*", "A.TXT", false},
    {"C:\\A\\B:*.D", "C:\\A\\B:C.D", true},  // a ":" ends a directory as "\" does
    {"C:\\A\\*.*", "C:\\A\\B:C.D", false},
    {"*.TXT", "A.DAT", false},
    {"A.TXT", "*.TXT", true},           // wildcards count on both sides
    {"SU?\\*.*", "SUB\\A.TXT", false},  // no wildcards in directories
};

// A path, one that expands to the same, and one that does not: the expansion resolves
// drives, the current directory, "." and "..", and upper-cases.
struct ExpandCase {
    std::string path, same, other;
};

void ExpectExpansion(const ExpandCase& c) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(MatchFileSpec(Text255(c.path), Text255(c.same)));
    EXPECT_TRUE(MatchFileSpec(Text255(c.same), Text255(c.path)));
    EXPECT_FALSE(MatchFileSpec(Text255(c.path), Text255(c.other)));
}

// With the root as the working directory.
const ExpandCase rootCases[] = {
    {"readme.txt", "C:\\README.TXT", "C:\\SUB\\README.TXT"},
    {"\\a\\b\\..\\x.txt", "C:\\A\\X.TXT", "C:\\A\\B\\X.TXT"},
    {"C:\\A\\B\\..\\X.TXT", "C:\\A\\X.TXT", "C:\\A\\B\\X.TXT"},
    {"C:\\A\\.\\B", "C:\\A\\B", "C:\\B"},
    {"C:\\A\\B\\.", "C:\\A\\B", "C:\\A\\B\\"},
    {"C:\\A\\..", "C:\\", "C:\\A\\"},
    {"C:\\..", "C:\\", "C:\\A\\"},  // two dots at the root stay at the root
    {"C:\\..\\..\\X", "C:\\X", "C:\\A\\X"},
    {"sub\\..\\..\\x", "C:\\X", "C:\\SUB\\X"},
    {"C:", "C:\\", "C:\\A\\"},
    {"", "C:\\", "C:\\A\\"},
    {".", "C:\\", "C:\\A\\"},
    {"..", "C:\\", "C:\\A\\"},
    {"\\", "C:\\", "C:\\A\\"},
    {"c:foo", "C:\\FOO", "C:\\A\\FOO"},
    {"Q:FOO", "Q:\\FOO", "C:\\FOO"},  // an invalid drive: no current directory is inserted
    {"q:foo", "Q:\\FOO", "C:\\FOO"},
    {"Q:\\FOO", "Q:\\FOO", "Q:\\A\\FOO"},
    {"1:x", "1:\\X", "C:\\X"},       // only a..z are upper-cased in the drive
    {"A/B", "C:\\A/B", "C:\\A\\B"},  // "/" is an ordinary character
    {"\\...", "C:\\...", "C:\\"},
    {"\\A.\\B", "C:\\A.\\B", "C:\\A\\B"},
    {"\\A\\", "C:\\A\\", "C:\\A"},
    // Directories compare whole, past 67 characters.
    {"\\" + std::string(70, 'd') + "\\F", "C:\\" + std::string(70, 'D') + "\\F",
     "\\" + std::string(64, 'D') + "\\F"},
};

struct NumberCase {
    int32_t value;
    int16_t width;
    std::string expected;
};

const NumberCase numberCases[] = {
    {0, 0, "0"},
    {42, 0, "42"},
    {-5, 0, "-5"},
    {42, 5, "   42"},
    {-42, 5, "  -42"},
    {100, 3, "100"},
    {12345, 3, "12345"},  // too narrow: no padding
    {7, -3, "7"},         // width 0 or less: no padding
    {7, 1, "7"},
    {INT32_MAX, 12, "  2147483647"},
    {INT32_MIN, 0, "-2147483648"},
};

}  // namespace

TEST(MatchFileSpec, ComparesNamesAndExtensionsByWildcard) {
    TempDir dir;
    ScopedChdir inside(dir.Path());
    for (const MatchCase& c : wildCases) {
        SCOPED_TRACE("as names");
        ExpectMatches(c);
        if (c.first.size() <= 3 && c.second.size() <= 3) {
            SCOPED_TRACE("as extensions");
            ExpectMatches({"N." + c.first, "N." + c.second, c.expected});
        }
    }
}

TEST(MatchFileSpec, ComparesNamesByWildcardAndDirectoriesExactly) {
    TempDir dir;
    ScopedChdir inside(dir.Path());
    for (const MatchCase& c : specCases) {
        ExpectMatches(c);
    }
}

// Only the first 8 characters of a name and 3 of an extension are compared, so that stars
// and letters over a whole filespec cost no more than a short one.
TEST(MatchFileSpec, ManyStarsAgainstALongNameFinishFast) {
    TempDir dir;
    ScopedChdir inside(dir.Path());
    std::string stars;
    for (int i = 0; i < 60; ++i) {
        stars += "*A";
    }
    const std::string pattern = stars + "*B." + stars + "*B";  // 245 characters, 122 stars
    const std::string name = std::string(120, 'A') + "." + std::string(120, 'A');
    const MatchCase cases[] = {
        {pattern, name, true},  // *A*A*A*A against AAAAAAAA, *A* against AAA
        {name, pattern, true},
        {pattern, std::string(120, 'A') + "." + std::string(120, 'B'), false},
        {pattern, std::string(120, 'B') + "." + std::string(120, 'A'), false},
        {pattern, stars + "." + stars, true},
        {pattern, "AAAAAAAB" + name, false},  // *A*A*A*A against AAAAAAAB
    };
    auto start = std::chrono::steady_clock::now();
    for (const MatchCase& c : cases) {
        ExpectMatches(c);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(MatchFileSpec, ExpandsAgainstTheRoot) {
    ScopedChdir root("/");
    for (const ExpandCase& c : rootCases) {
        ExpectExpansion(c);
    }
}

TEST(MatchFileSpec, ExpandsAgainstTheWorkingDirectory) {
    TempDir dir;
    dir.MakeDir("Sub");
    ScopedChdir inside(dir.PathOf("Sub"));
    const std::string here = DosFormOf(dir.PathOf("Sub"));
    const std::string parent = DosFormOf(dir.Path());
    const ExpandCase cases[] = {
        {"foo.txt", here + "\\FOO.TXT", "C:\\FOO.TXT"},
        {"C:foo.txt", here + "\\FOO.TXT", "C:\\FOO.TXT"},
        {"..\\foo.txt", parent + "\\FOO.TXT", here + "\\FOO.TXT"},
        {".\\x\\.\\y", here + "\\X\\Y", here + "\\Y"},
        {"", here + "\\", "C:\\"},
        {"C:", here + "\\", "C:\\"},
        {"\\foo", "C:\\FOO", here + "\\FOO"},
        {"C:\\foo", "C:\\FOO", here + "\\FOO"},
        {"Q:foo", "Q:\\FOO", "Q:" + here.substr(2) + "\\FOO"},
    };
    for (const ExpandCase& c : cases) {
        ExpectExpansion(c);
    }
}

TEST(MatchFileSpec, ComparesTheWholeDirectoryBelowADeepWorkingDirectory) {
    // The expanded directory is far longer than 67 characters, and the expanded paths are
    // longer than 255: names and directories still come from the whole path.
    TempDir dir;
    ScopedChdir inside(MakeDeepFolder(dir));
    const MatchCase cases[] = {
        {"*.*", "A.TXT", true},
        {"*.*", "SUB\\A.TXT", false},
        {"*.*", "SUB\\DEEPER\\A.TXT", false},
        {"SUB\\*.*", "SUB\\A.TXT", true},
        {"SUB\\*.*", "SUB\\DEEPER\\A.TXT", false},
        {"*.TXT", "A.DAT", false},
        {"A?.TXT", "AB.TXT", true},
        {"LONGNAME.TXT", "LONGNAME9.TXT", true},
        {"*.*", "..\\A.TXT", false},
        // "." is the working directory itself, a name in its parent.
        {"*.*", ".", false},
        {"*.*", ".\\.", false},
        {"", ".", false},
    };
    for (const MatchCase& c : cases) {
        ExpectMatches(c);
    }
}

TEST(NumberText, PadsOnTheLeft) {
    for (const NumberCase& c : numberCases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.width);
        EXPECT_EQ(NumberText(c.value, c.width).View(), c.expected);
    }
}

TEST(UpperText, ChangesOnlyLowerCaseLetters) {
    EXPECT_EQ(UpperText(Text255("abz AZ 09 @[`{ \xE4\xFF/\\.")).View(),
              "ABZ AZ 09 @[`{ \xE4\xFF/\\.");
}
