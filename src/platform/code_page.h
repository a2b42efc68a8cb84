// The code page of the DOS machine: the character that each byte from 80h to FFh stands for
// in names, on the screen and from the keyboard, as a DOS screen showed them. Below 80h every
// code page is ASCII. On the host those characters are UTF-8, and the platform converts where
// a name or a text leaves the machine or enters it. Until a code page is selected, and under
// "raw", bytes stay as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a byte that the code page leaves undefined is shown as: U+FFFD, the replacement
// character. No host name or text is ever taken for such a byte.
constexpr char32_t noCharacter = 0xFFFD;

struct CodePage {
    bool raw = true;           // no code page: every byte is itself, on the host as in DOS
    std::string name = "raw";  // as selected: "437", "CP850", ...
    uint32_t serial = 0;       // selections made: what was worked out under another one is stale
    // The character of byte 80h + i; noCharacter where the code page has none.
    std::array<char32_t, 128> characters{};
    // Byte 80h + i upper-cased: its capital where the code page holds one, else itself.
    std::array<uint8_t, 128> capitals{};
    // Each character of the upper half with its byte, ascending by character: the way back.
    std::vector<std::pair<char32_t, uint8_t>> bytesOf;
};
extern CodePage codePage;

// Selects "raw" (in any case), or a single-byte code page with ASCII below 80h that the C
// library's iconv knows: 437, 850, 866, ... by number, or as CP850 or IBM850. False for any
// other name, and the code page in use stays as it was.
bool SelectCodePage(std::string_view name);
// The text with each byte of 80h and above as the UTF-8 of its character in the code page;
// bytes below 80h unchanged, control bytes included. Under raw, the bytes as they are.
std::string CodePageToUtf8(std::string_view dosBytes);
// Appends the bytes as CodePageToUtf8 gives them.
void AppendCodePageAsUtf8(std::string_view dosBytes, std::string& out);
// Appends one byte as CodePageToUtf8 gives it.
void AppendUtf8OfByte(uint8_t byte, std::string& out);
// The code page's bytes of a UTF-8 text: false, with `dosBytes` undefined, when the text is
// not valid UTF-8 or holds a character that the code page lacks. Under raw, the bytes as
// they are.
bool Utf8ToCodePage(std::string_view utf8, std::string& dosBytes);
// The code page's byte of the character of `utf8` that begins at `at` (an ASCII byte is
// itself), and `at` moved past it; false, with `at` where it was, when the bytes there are no
// UTF-8 or the character is not in the code page. Under raw, the byte there.
bool NextDosByteOfCharacter(std::string_view utf8, size_t& at, char& byte);
inline bool NextDosByte(std::string_view utf8, size_t& at, char& byte) {
    byte = utf8[at];
    if (static_cast<uint8_t>(byte) < 0x80 || codePage.raw) {
        ++at;
        return true;
    }
    return NextDosByteOfCharacter(utf8, at, byte);
}
// The byte upper-cased as DOS upper-cased names: a-z to A-Z, and each lower-case letter of
// the upper half that has its capital in the code page to that capital. Under raw, a-z only.
inline char UpperDosChar(char c) {
    auto byte = static_cast<uint8_t>(c);
    if (byte >= 'a' && byte <= 'z') {
        return static_cast<char>(byte - 'a' + 'A');
    }
    if (byte < 0x80 || codePage.raw) {
        return c;
    }
    return static_cast<char>(codePage.capitals[byte - 0x80u]);
}
std::string UpperDosText(std::string_view text);
// The number of bytes of the UTF-8 sequence that `lead` begins: 1 to 4, or 0 for a byte that
// begins none (a continuation byte, or one that UTF-8 never uses).
uint8_t Utf8SequenceLength(uint8_t lead);
