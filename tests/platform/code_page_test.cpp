// The code page: which names select one, the table of the upper half against iconv, the case
// pairs (exactly DOS's for 437, Unicode's elsewhere), UTF-8 both ways, and raw.
#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cwchar>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/internal/code_page_437.h"
#include "platform_fixture.h"
#include "support/code_page_text.h"

namespace {

std::string Byte(int value) {
    return std::string(1, static_cast<char>(value));
}

// The upper half's bytes that UpperDosChar changes, with what it makes of them.
std::map<int, int> CasePairs() {
    std::map<int, int> pairs;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        int upper = static_cast<uint8_t>(UpperDosChar(static_cast<char>(byte)));
        if (upper != byte) {
            pairs[byte] = upper;
        }
    }
    return pairs;
}

}  // namespace

using CodePageTest = PlatformTest;

TEST_F(CodePageTest, SelectsByNumberAndByCpOrIbmName) {
    for (const char* name : {"437", "850", "852", "857", "860", "861", "863", "865", "866", "CP850",
                             "IBM850", "cp866", "ibm437", "858", "737", "869"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SelectCodePage(name));
        EXPECT_FALSE(codePage.raw);
        EXPECT_EQ(codePage.name, name);
    }
    EXPECT_TRUE(SelectCodePage("raw"));
    EXPECT_TRUE(codePage.raw);
    // Not single-byte, not ASCII below 80h, nothing above it, unknown, or no plain name: the
    // code page in use stays.
    ASSERT_TRUE(SelectCodePage("850"));
    for (const char* name : {"", "bogus", "UTF-8", "CP932", "CP037", "ASCII", "437//TRANSLIT",
                             "../../etc/passwd", "1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SelectCodePage(name));
        EXPECT_EQ(codePage.name, "850");
    }
}

// Each byte of the upper half is the character iconv gives it: 437's box drawing, its Greek
// letters of mathematics, E1h (sharp s) and FFh (no-break space) among them.
TEST_F(CodePageTest, TheUpperHalfIsIconvsCharacters) {
    for (const char* name : {"IBM437", "IBM850", "IBM866", "IBM852"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SelectCodePage(name));
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            EXPECT_EQ(CodePageToUtf8(Byte(byte)), Utf8Of(Byte(byte), name)) << byte;
        }
    }
    ASSERT_TRUE(SelectCodePage("437"));
    EXPECT_EQ(CodePageToUtf8("\xC9\xCD\xBB\xB3\xE1\xFF\x9B"), "╔═╗│ß\xC2\xA0¢");
    // Below 80h nothing changes, control bytes included.
    std::string lower;
    for (int byte = 0; byte < 0x80; ++byte) {
        lower += Byte(byte);
    }
    EXPECT_EQ(CodePageToUtf8(lower), lower);
    // Where the code page defines nothing, the replacement character stands.
    ASSERT_TRUE(SelectCodePage("857"));
    EXPECT_EQ(CodePageToUtf8("\xD5"), "\xEF\xBF\xBD");
    std::string back;
    EXPECT_FALSE(Utf8ToCodePage("\xEF\xBF\xBD", back));
}

// The table that stands in for 437 where the C library has no converter for it is iconv's
// own: a machine without the converter reads names as every other machine does.
TEST_F(CodePageTest, TheBuiltIn437IsIconvs) {
    ASSERT_TRUE(SelectCodePage("437"));
    EXPECT_EQ(codePage.characters, codePage437UpperHalf);
}

// 437 pairs exactly the eight letters that DOS's country table paired; its Greek letters of
// mathematics (sigma, phi) have no case, since 437 has no Greek alphabet.
TEST_F(CodePageTest, The437PairsAreDoss) {
    ASSERT_TRUE(SelectCodePage("437"));
    const std::map<int, int> dos = {{0x84, 0x8E}, {0x82, 0x90}, {0x94, 0x99}, {0x81, 0x9A},
                                    {0x86, 0x8F}, {0x91, 0x92}, {0xA4, 0xA5}, {0x87, 0x80}};
    EXPECT_EQ(CasePairs(), dos);
    EXPECT_EQ(UpperDosText("m\x84rchen.txt"), "M\x8ERCHEN.TXT");
    EXPECT_EQ(UpperDosText("stra\xE1"
                           "e \xE5\xED"),
              "STRA\xE1"
              "E \xE5\xED");
}

// Elsewhere the pairs are Unicode's simple capitals of the code page's letters, as the C
// library's C.UTF-8 locale has them, where both letters are in the upper half and the code
// page has its script's alphabet.
TEST_F(CodePageTest, OtherPairsAreUnicodesCapitals) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
    }
    // The conversions of this thread in that locale, the test's own being C's.
    locale_t before = uselocale(utf8);
    for (const char* name : {"IBM437", "IBM850", "IBM852", "IBM857", "IBM860", "IBM861", "IBM863",
                             "IBM865", "IBM866", "IBM855", "IBM775", "CP737"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SelectCodePage(name));
        bool greekAlphabet = !BytesIn("Α", name).empty();  // capital alpha
        std::map<int, int> expected;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            std::string character = Utf8Of(Byte(byte), name);
            wchar_t wide = 0;
            std::mbstate_t state{};
            if (static_cast<int>(std::mbrtowc(&wide, character.data(), character.size(), &state)) <=
                0) {
                continue;
            }
            bool greek = wide >= 0x370 && wide <= 0x3FF;
            wint_t capital = towupper_l(static_cast<wint_t>(wide), utf8);
            if (capital == static_cast<wint_t>(wide) || (greek && !greekAlphabet)) {
                continue;
            }
            char text[8] = {};
            size_t length = std::wcrtomb(text, static_cast<wchar_t>(capital), &state);
            std::string capitalByte = BytesIn(std::string(text, length), name);
            if (capitalByte.size() == 1 && static_cast<uint8_t>(capitalByte[0]) >= 0x80) {
                expected[byte] = static_cast<uint8_t>(capitalByte[0]);
            }
        }
        EXPECT_EQ(CasePairs(), expected);
        EXPECT_FALSE(expected.empty());
    }
    uselocale(before);
    freelocale(utf8);
}

TEST_F(CodePageTest, Utf8BecomesTheCodePagesBytesOrIsRefused) {
    ASSERT_TRUE(SelectCodePage("437"));
    struct Utf8Case {
        std::string utf8;
        bool taken;
        std::string bytes;
    };
    const Utf8Case cases[] = {
        {"Märchen.txt", true, "M\x84rchen.txt"},
        {"╔═╗ß\xC2\xA0", true, "\xC9\xCD\xBB\xE1\xFF"},
        {"plain \x01 ascii", true, "plain \x01 ascii"},
        {"€", false, ""},                // no character of 437
        {"\xE9t\xE9", false, ""},        // Latin-1, no UTF-8
        {"\xC3", false, ""},             // cut short
        {"\xC0\xA9", false, ""},         // an overlong form
        {"\xED\xA0\x80", false, ""},     // a surrogate
        {"\x80", false, ""},             // a continuation byte alone
        {"\xF4\x90\x80\x80", false, ""}  // beyond U+10FFFF
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        std::string bytes;
        EXPECT_EQ(Utf8ToCodePage(c.utf8, bytes), c.taken);
        if (c.taken) {
            EXPECT_EQ(bytes, c.bytes);
            EXPECT_EQ(CodePageToUtf8(bytes), c.utf8);
        }
    }
    ASSERT_TRUE(SelectCodePage("858"));
    std::string euro;
    EXPECT_TRUE(Utf8ToCodePage("€", euro));
    EXPECT_EQ(euro, "\xD5");
}

// Raw, and a machine that no code page was selected for, keep every byte.
TEST_F(CodePageTest, RawKeepsEveryByte) {
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        if (selected) {
            ASSERT_TRUE(SelectCodePage("866"));
            ASSERT_TRUE(SelectCodePage("raw"));
        }
        EXPECT_TRUE(codePage.raw);
        std::string all;
        for (int byte = 0; byte <= 0xFF; ++byte) {
            all += Byte(byte);
        }
        EXPECT_EQ(CodePageToUtf8(all), all);
        std::string back;
        EXPECT_TRUE(Utf8ToCodePage(all, back));
        EXPECT_EQ(back, all);
        EXPECT_EQ(UpperDosText("abz\x84\xE4\xFF"), "ABZ\x84\xE4\xFF");
    }
}

// Host names meet DOS names through the code page: the search's 8.3 names, the lookups of
// a name and of its case variants, and the names given to new files.
TEST_F(CodePageTest, HostNamesAreDosNamesThroughTheCodePage) {
    ASSERT_TRUE(SelectCodePage("437"));
    for (const char* name :
         {"café.txt", "Märchen.txt", "preis€.txt", "caf\xE9.dat", "╔═╗.TXT", "Zebra.txt"}) {
        dir.Write(name, name);
    }
    const std::vector<std::string> expected = {
        "CAF~1.DAT",       // E9h alone is no UTF-8: an alias
        "CAF\x90.TXT",     // é is 82h, whose capital is 90h
        "M\x8ERCHEN.TXT",  // ä is 84h, Ä 8Eh
        "PREIS~1.TXT",     // 437 has no euro sign
        "ZEBRA.TXT",       //
        "\xC9\xCD\xBB.TXT",
    };
    EXPECT_EQ(Found("*.*", 0x3F), expected);
    EXPECT_EQ(Found("m\x84rchen.*", 0x3F), std::vector<std::string>{"M\x8ERCHEN.TXT"});
    // Every DOS spelling of a name finds the host file.
    for (const char* spelling : {"CAF\x90.TXT", "caf\x82.txt", "Caf\x82.TXT"}) {
        SCOPED_TRACE(spelling);
        HostEntry entry;
        ASSERT_TRUE(LocateEntry(spelling, entry));
        EXPECT_EQ(entry.name, "café.txt");
        EXPECT_TRUE(EntryExists(spelling));
    }
    HostEntry alias;
    ASSERT_TRUE(LocateEntry("PREIS~1.TXT", alias));
    EXPECT_EQ(alias.name, "preis€.txt");
    // A new file is named by the characters.
    FileHandle handle = 0;
    ASSERT_EQ(CreateFile("NEU\x84.TXT", handle), 0);
    ASSERT_EQ(CloseFile(handle), 0);
    EXPECT_TRUE(dir.Exists("NEUä.TXT"));
}
