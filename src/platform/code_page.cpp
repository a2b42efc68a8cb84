// The code page's table of the upper half, built once when it is selected by converting each
// byte from 80h to FFh with iconv, with its case pairs and the way back from characters.
#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/internal/code_page_437.h"

CodePage codePage;

namespace {

// Below this a character of the upper half would be ASCII or a C1 control, which no byte of
// a DOS code page's upper half stands for on the screen.
constexpr char32_t firstUpperHalfCharacter = 0xA0;

// The simple capital of a letter of the blocks that DOS code pages draw their letters from:
// Latin-1, Latin Extended-A, Greek and Cyrillic. Any other character is its own capital here.
constexpr char32_t UnicodeCapital(char32_t c) {
    if (c == 0xB5) {
        return 0x39C;  // the micro sign's capital is Greek Mu
    }
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c == 0x131) {
        return 'I';  // dotless i
    }
    if (c == 0x17F) {
        return 'S';  // long s
    }
    // Latin Extended-A pairs each capital with the letter after it, the capital on an even
    // code from 100h to 137h and from 14Ah to 177h, on an odd one from 139h to 148h and from
    // 179h to 17Eh; 130h, 138h, 149h and 178h stand alone.
    if ((c >= 0x100 && c <= 0x137 && c != 0x130 && c % 2 == 1) ||
        (c >= 0x14A && c <= 0x177 && c % 2 == 1) ||
        (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 0)) {
        return c - 1;
    }
    switch (c) {
        case 0x3AC:
            return 0x386;
        case 0x3AD:
        case 0x3AE:
        case 0x3AF:
            return c - 0x25;
        case 0x3C2:
            return 0x3A3;  // final sigma
        case 0x3CC:
            return 0x38C;
        case 0x3CD:
        case 0x3CE:
            return c - 0x3F;
        default:
            break;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF)) &&
        c % 2 == 1) {
        return c - 1;
    }
    if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 0) {
        return c - 1;
    }
    if (c == 0x4CF) {
        return 0x4C0;
    }
    return c;
}
static_assert(UnicodeCapital(0xE4) == 0xC4 && UnicodeCapital(0x3C3) == 0x3A3 &&
              UnicodeCapital(0x451) == 0x401 && UnicodeCapital(0x142) == 0x141);

// The capital A of the letter's script. Where a code page lacks it, the script's letters in
// it are symbols: 437 has the Greek letters of mathematics (alpha, sigma, phi) at E0h-EFh but
// no Greek alphabet, and DOS gave those no case.
constexpr char32_t CapitalAOfScript(char32_t c) {
    if (c >= 0x370 && c <= 0x3FF) {
        return 0x391;
    }
    if (c >= 0x400 && c <= 0x4FF) {
        return 0x410;
    }
    return 'A';
}

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The character that begins at `at`, which moves past it; false for bytes that are no UTF-8:
// a stray continuation byte, a sequence cut short, an overlong form, a surrogate, or a value
// beyond U+10FFFF.
bool NextUtf8Character(std::string_view text, size_t& at, char32_t& c) {
    auto lead = static_cast<uint8_t>(text[at]);
    uint8_t length = Utf8SequenceLength(lead);
    if (length == 0 || text.size() - at < length) {
        return false;
    }
    constexpr std::array<uint8_t, 5> leadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    c = lead & leadBits[length];
    for (uint8_t i = 1; i < length; ++i) {
        auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return false;
    }
    at += length;
    return true;
}

// A name that iconv may be given: letters, digits, "-" and "_", as code page names are; no
// "//" suffix or path.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 32) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names to ask iconv for: a number as IBM and CP; CPnnn and IBMnnn also as the other.
std::vector<std::string> IconvNames(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    std::string_view text = upper;
    std::string_view digits;
    if (AllDigits(text)) {
        digits = text;
    } else if (text.substr(0, 2) == "CP" && AllDigits(text.substr(2))) {
        digits = text.substr(2);
    } else if (text.substr(0, 3) == "IBM" && AllDigits(text.substr(3))) {
        digits = text.substr(3);
    }
    if (digits.empty()) {
        return {upper};
    }
    return {"IBM" + std::string(digits), "CP" + std::string(digits)};
}

enum class ByteConversion : uint8_t {
    character,  // one character
    none,       // the code page defines nothing for the byte
    notSingle,  // the byte begins a longer sequence, or gives more than one character
};

// What iconv makes of one byte, alone.
ByteConversion ConvertByte(iconv_t converter, uint8_t byte, char32_t& c) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    std::array<unsigned char, 16> out{};
    char* inAt = &in;
    size_t inLeft = 1;
    char* outAt = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    size_t result = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    if (result == static_cast<size_t>(-1)) {
        return errno == EILSEQ ? ByteConversion::none : ByteConversion::notSingle;
    }
    size_t made = out.size() - outLeft;
    if (made == 0) {
        return ByteConversion::none;
    }
    if (made != 4) {
        return ByteConversion::notSingle;
    }
    c = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    return ByteConversion::character;
}

// The characters of a code page's upper half from iconv: false when iconv does not know the
// name, or when what it knows is no single-byte code page with ASCII below 80h.
bool ReadCharacters(const std::string& iconvName, CodePage& page) {
    iconv_t converter = iconv_open("UTF-32LE", iconvName.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    bool single = true;
    bool anyCharacter = false;
    for (unsigned byte = 0; byte < 256 && single; ++byte) {
        char32_t c = 0;
        ByteConversion conversion = ConvertByte(converter, static_cast<uint8_t>(byte), c);
        if (byte < 0x80) {
            single = conversion == ByteConversion::character && c == byte;
            continue;
        }
        single = conversion != ByteConversion::notSingle;
        bool printable = conversion == ByteConversion::character && c >= firstUpperHalfCharacter &&
                         c != noCharacter;
        page.characters[byte - 0x80] = printable ? c : noCharacter;
        anyCharacter = anyCharacter || printable;
    }
    iconv_close(converter);
    return single && anyCharacter;
}

// The way back from the characters, and the case pairs, of a page whose characters are set.
void CompleteCodePage(CodePage& page) {
    for (uint8_t i = 0; i < 128; ++i) {
        if (page.characters[i] != noCharacter) {
            page.bytesOf.emplace_back(page.characters[i], static_cast<uint8_t>(0x80 + i));
        }
    }
    // A character that two bytes give goes back to the first of them.
    std::stable_sort(page.bytesOf.begin(), page.bytesOf.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    page.bytesOf.erase(std::unique(page.bytesOf.begin(), page.bytesOf.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       page.bytesOf.end());
    auto byteOf = [&](char32_t c) -> int {
        if (c < 0x80) {
            return static_cast<int>(c);
        }
        auto at = std::lower_bound(
            page.bytesOf.begin(), page.bytesOf.end(), c,
            [](const auto& entry, char32_t wanted) { return entry.first < wanted; });
        return at != page.bytesOf.end() && at->first == c ? at->second : -1;
    };
    for (uint8_t i = 0; i < 128; ++i) {
        page.capitals[i] = static_cast<uint8_t>(0x80 + i);
        char32_t c = page.characters[i];
        char32_t capital = UnicodeCapital(c);
        int capitalByte = byteOf(capital);
        // Only pairs within the upper half: a capital below 80h (the dotless i's I) would make
        // the name another name of plain ASCII letters.
        if (capital != c && capitalByte >= 0x80 && byteOf(CapitalAOfScript(c)) >= 0) {
            page.capitals[i] = static_cast<uint8_t>(capitalByte);
        }
    }
}

// The default code page when the C library was installed without iconv's modules for it.
bool Is437(std::string_view name) {
    std::vector<std::string> names = IconvNames(name);
    return names.size() == 2 && names[1] == "CP437";
}

}  // namespace

bool SelectCodePage(std::string_view name) {
    CodePage& page = codePage;
    if (name.size() == 3 && (name[0] | 0x20) == 'r' && (name[1] | 0x20) == 'a' &&
        (name[2] | 0x20) == 'w') {
        uint32_t serial = page.serial + 1;
        page = {};
        page.serial = serial;
        return true;
    }
    if (!IsPlainName(name)) {
        return false;
    }
    CodePage built;
    bool read = false;
    for (const std::string& iconvName : IconvNames(name)) {
        built = {};
        if (ReadCharacters(iconvName, built)) {
            read = true;
            break;
        }
    }
    if (!read && Is437(name)) {
        built = {};
        built.characters = codePage437UpperHalf;
        read = true;
    }
    if (!read) {
        return false;
    }
    CompleteCodePage(built);
    built.raw = false;
    built.name = std::string(name);
    built.serial = page.serial + 1;
    page = std::move(built);
    return true;
}

void AppendUtf8OfByte(uint8_t byte, std::string& out) {
    if (byte < 0x80 || codePage.raw) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    AppendUtf8(codePage.characters[byte - 0x80u], out);
}

void AppendCodePageAsUtf8(std::string_view dosBytes, std::string& out) {
    if (codePage.raw) {
        out.append(dosBytes);
        return;
    }
    for (size_t at = 0; at < dosBytes.size();) {
        // Runs of ASCII, most text, go over as they are.
        size_t run = at;
        while (run < dosBytes.size() && static_cast<uint8_t>(dosBytes[run]) < 0x80) {
            ++run;
        }
        out.append(dosBytes.substr(at, run - at));
        if (run < dosBytes.size()) {
            AppendUtf8OfByte(static_cast<uint8_t>(dosBytes[run]), out);
            ++run;
        }
        at = run;
    }
}

std::string CodePageToUtf8(std::string_view dosBytes) {
    // Most names are ASCII: they are their own UTF-8.
    auto high = std::find_if(dosBytes.begin(), dosBytes.end(),
                             [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    if (codePage.raw || high == dosBytes.end()) {
        return std::string(dosBytes);
    }
    std::string out(dosBytes.begin(), high);
    out.reserve(dosBytes.size() * 2);
    for (auto at = high; at != dosBytes.end(); ++at) {
        AppendUtf8OfByte(static_cast<uint8_t>(*at), out);
    }
    return out;
}

bool NextDosByteOfCharacter(std::string_view utf8, size_t& at, char& byte) {
    const CodePage& page = codePage;
    size_t next = at;
    char32_t c = 0;
    if (!NextUtf8Character(utf8, next, c)) {
        return false;
    }
    auto found = std::lower_bound(page.bytesOf.begin(), page.bytesOf.end(), c,
                                  [](const std::pair<char32_t, uint8_t>& entry, char32_t wanted) {
                                      return entry.first < wanted;
                                  });
    if (found == page.bytesOf.end() || found->first != c) {
        return false;
    }
    byte = static_cast<char>(found->second);
    at = next;
    return true;
}

bool Utf8ToCodePage(std::string_view utf8, std::string& dosBytes) {
    dosBytes.clear();
    if (codePage.raw) {
        dosBytes = utf8;
        return true;
    }
    dosBytes.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        char byte = 0;
        if (!NextDosByte(utf8, at, byte)) {
            return false;
        }
        dosBytes.push_back(byte);
    }
    return true;
}

std::string UpperDosText(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        auto byte = static_cast<uint8_t>(c);
        if (byte >= 'a' && byte <= 'z') {
            c = static_cast<char>(byte - 'a' + 'A');
        } else if (byte >= 0x80 && !codePage.raw) {
            c = static_cast<char>(codePage.capitals[byte - 0x80u]);
        }
    }
    return upper;
}

uint8_t Utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}
