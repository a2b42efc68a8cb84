// The filename unit: path expansion and splitting, decimal text, wildcard matching and the
// filespec rule.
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

struct WildCase {
    std::string first, second;
    bool expected;
};

const WildCase wildCases[] = {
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

struct PathCase {
    std::string path, expected;
};

// With the root as the working directory.
const PathCase expandCases[] = {
    {"readme.txt", "C:\\README.TXT"},
    {"\\a\\b\\..\\x.txt", "C:\\A\\X.TXT"},
    {"C:\\A\\B\\..\\X.TXT", "C:\\A\\X.TXT"},
    {"C:\\A\\.\\B", "C:\\A\\B"},
    {"C:\\A\\B\\.", "C:\\A\\B"},
    {"C:\\A\\..", "C:\\"},
    {"C:\\..", "C:\\"},  // two dots at the root stay at the root
    {"C:\\..\\..\\X", "C:\\X"},
    {"sub\\..\\..\\x", "C:\\X"},
    {"C:", "C:\\"},
    {"", "C:\\"},
    {".", "C:\\"},
    {"..", "C:\\"},
    {"c:foo", "C:\\FOO"},
    {"Q:FOO", "Q:\\FOO"},  // an invalid drive: no current directory is inserted
    {"q:foo", "Q:\\FOO"},
    {"Q:\\FOO", "Q:\\FOO"},
    {"1:x", "1:\\X"},    // only a..z are upper-cased in the drive
    {"A/B", "C:\\A/B"},  // "/" is an ordinary character
    {"\\...", "C:\\..."},
    {"\\A.\\B", "C:\\A.\\B"},
    {"\\A\\", "C:\\A\\"},
};

struct SplitCase {
    std::string path, directory, name, extension, extPart;
};

const SplitCase splitCases[] = {
    {"C:\\DIR\\NAME.EXT", "C:\\DIR\\", "NAME", ".EXT", "EXT"},
    {"A:FILE", "A:", "FILE", "", ""},
    {"LONGNAME9.TXT", "", "LONGNAME", ".TXT", "TXT"},  // names keep 8 characters
    {"A.B.C", "", "A", ".B.C", "B.C"},                 // the first dot splits
    {"X.ABCDE", "", "X", ".ABC", "ABC"},               // extensions keep the dot and 3 characters
    {"A.", "", "A", ".", ""},
    {"A", "", "A", "", ""},
    {".PROFILE", "", "", ".PRO", "PRO"},
    {"\\", "\\", "", "", ""},
    {"DIR.X\\FILE", "DIR.X\\", "FILE", "", ""},  // a dot in the directory is not the extension's
    {"SUB/A.TXT", "", "SUB/A", ".TXT", "TXT"},   // "/" does not separate
    {"C:\\A\\B:C.D", "C:\\A\\B:", "C", ".D", "D"},
    {"", "", "", "", ""},
    {"\\" + std::string(70, 'D') + "\\F", "\\" + std::string(66, 'D'), "F", "", ""},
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

struct SpecCase {
    std::string fileSpec, name;
    bool expected;
};

// Relative to a working directory below the root.
const SpecCase specCases[] = {
    {"*.*", "README", true},  // an empty extension matches a lone "*"
    {"*.*", "A.TXT", true},
    {"*", "README", true},
    {"*", "A.TXT", false},  // "*" only takes names without an extension
    {"*.", "A.TXT", false},
    {"*.", "README", true},
    {"A?.TXT", "A.TXT", false},
    {"A?.TXT", "AB.TXT", true},
    {"ABC*.TXT", "ABC.TXT", true},
    {"*A*", "XAY", true},
    {"readme.txt", "README.TXT", true},
    {"README.TXT", "readme.txt", true},
    {"LONGNAME.TXT", "LONGNAME9.TXT", true},  // 8 characters of name
    {"*.TXT", "A.TXTX", true},                // 3 characters of extension
    {"*.TXT", "A.TX", false},
    {"*.*", "A.B.C", true},
    {"A.*", "A.B.C", true},
    {"*.C", "A.B.C", false},
    {"*.*", "SUB\\A.TXT", false},  // another directory
    {"*.*", "SUB/A.TXT", true},    // one name, SUB/A
    {"SUB\\*.*", "SUB\\A.TXT", true},
    {"sub\\*.*", "SUB\\A.TXT", true},
    {"SUB\\*.*", "A.TXT", false},
    {"\\*.*", "A.TXT", false},  // the root is not the working directory
    {"..\\*.*", "..\\A.TXT", true},
    {"X\\..\\*.*", "A.TXT", true},
    {"Q:*.*", "A.TXT", false},
    {"*.TXT", "A.DAT", false},
    {"A.TXT", "*.TXT", true},           // wildcards count on both sides
    {"SU?\\*.*", "SUB\\A.TXT", false},  // no wildcards in directories
};

}  // namespace

namespace {

// A working directory of six 50-character folders below dir: deeper than 255 characters.
std::string MakeDeepFolder(const TempDir& dir) {
    std::string deep = dir.Path();
    for (int i = 0; i < 6; ++i) {
        deep += "/" + std::string(50, 'd');
    }
    std::filesystem::create_directories(deep);
    return deep;
}

}  // namespace

TEST(WildMatch, FollowsTheTable) {
    for (const WildCase& c : wildCases) {
        SCOPED_TRACE(c.first + " | " + c.second);
        EXPECT_EQ(WildMatch(Text255(c.first), Text255(c.second)), c.expected);
    }
}

TEST(WildMatch, ManyStarsAgainstALongNameFinishFast) {
    std::string pattern;
    for (int i = 0; i < 120; ++i) {
        pattern += "*A";
    }
    pattern += "*B";  // 242 characters: 121 stars between the letters
    std::string name(255, 'A');
    std::string starry;
    for (int i = 0; i < 127; ++i) {
        starry += "A*";
    }
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WildMatch(Text255(pattern), Text255(name)));
    EXPECT_FALSE(WildMatch(Text255(name), Text255(pattern)));
    EXPECT_TRUE(WildMatch(Text255(pattern), Text255(name.substr(1) + "B")));
    EXPECT_FALSE(WildMatch(Text255(pattern), Text255(starry + "C")));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST(ExpandPath, ResolvesAgainstTheRoot) {
    ScopedChdir root("/");
    for (const PathCase& c : expandCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExpandPath(Text255(c.path)).View(), c.expected);
    }
}

TEST(ExpandPath, ResolvesAgainstTheWorkingDirectory) {
    TempDir dir;
    dir.MakeDir("Sub");
    ScopedChdir inside(dir.PathOf("Sub"));
    const std::string here = DosFormOf(dir.PathOf("Sub"));
    const PathCase cases[] = {
        {"foo.txt", here + "\\FOO.TXT"},
        {"C:foo.txt", here + "\\FOO.TXT"},
        {"..\\foo.txt", DosFormOf(dir.Path()) + "\\FOO.TXT"},
        {".\\x\\.\\y", here + "\\X\\Y"},
        {"", here + "\\"},
        {"C:", here + "\\"},
        {"\\foo", "C:\\FOO"},
        {"C:\\foo", "C:\\FOO"},
        {"Q:foo", "Q:\\FOO"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExpandPath(Text255(c.path)).View(), c.expected);
    }
}

TEST(ExpandPath, CutsALongResultAt255) {
    ScopedChdir root("/");
    std::string path = "\\" + std::string(200, 'a') + "\\" + std::string(100, 'b');
    Text255 expanded = ExpandPath(Text255(path));
    EXPECT_EQ(expanded.length, 255);
    EXPECT_EQ(expanded.View(), ("C:\\" + std::string(200, 'A') + "\\" + std::string(51, 'B')));

    // A deep working directory alone is longer than 255 characters.
    TempDir dir;
    std::string deep = MakeDeepFolder(dir);
    ScopedChdir inside(deep);
    expanded = ExpandPath(Text255("a.txt"));
    EXPECT_EQ(expanded.length, 255);
    EXPECT_EQ(expanded.View(), DosFormOf(deep).substr(0, 255));
}

TEST(SplitPath, CutsItsPieces) {
    for (const SplitCase& c : splitCases) {
        SCOPED_TRACE(c.path);
        Text255 path(c.path);
        PathPieces pieces = SplitPath(path);
        EXPECT_EQ(pieces.directory.View(), c.directory);
        EXPECT_EQ(pieces.name.View(), c.name);
        EXPECT_EQ(pieces.extension.View(), c.extension);
        EXPECT_EQ(DirPart(path).View(), c.directory);
        EXPECT_EQ(NamePart(path).View(), c.name);
        EXPECT_EQ(ExtPart(path).View(), c.extPart);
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

TEST(MatchFileSpec, ComparesNamesByWildcardAndDirectoriesExactly) {
    TempDir dir;
    ScopedChdir inside(dir.Path());
    for (const SpecCase& c : specCases) {
        SCOPED_TRACE(c.fileSpec + " | " + c.name);
        EXPECT_EQ(MatchFileSpec(Text255(c.fileSpec), Text255(c.name)), c.expected);
    }
}

TEST(MatchFileSpec, ComparesTheWholeDirectoryBelowADeepWorkingDirectory) {
    // The expanded directory is far longer than 67 characters, and the expanded paths are
    // longer than 255: names and directories still come from the whole path.
    TempDir dir;
    ScopedChdir inside(MakeDeepFolder(dir));
    const SpecCase cases[] = {
        {"*.*", "A.TXT", true},
        {"*.*", "SUB\\A.TXT", false},
        {"*.*", "SUB\\DEEPER\\A.TXT", false},
        {"SUB\\*.*", "SUB\\A.TXT", true},
        {"SUB\\*.*", "SUB\\DEEPER\\A.TXT", false},
        {"*.TXT", "A.DAT", false},
        {"A?.TXT", "AB.TXT", true},
        {"LONGNAME.TXT", "LONGNAME9.TXT", true},
        {"*.*", "..\\A.TXT", false},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.fileSpec + " | " + c.name);
        EXPECT_EQ(MatchFileSpec(Text255(c.fileSpec), Text255(c.name)), c.expected);
    }
}
