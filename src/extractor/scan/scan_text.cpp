// Texts of a scan's records.
#include "extractor/scan/scan_text.h"

#include <array>
#include <nlohmann/json.hpp>

namespace {

// The characters of bytes 80h to FFh in code page 437.
constexpr std::array<char16_t, 128> codePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h: shades, lines
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h: Greek, maths
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};
static_assert(codePage437High[0x81 - 0x80] == 0x00FC && codePage437High[0xE1 - 0x80] == 0x00DF);

void AppendUtf8(std::string& text, char16_t character) {
    uint32_t c = character;
    if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

}  // namespace

std::string CodePageText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            AppendUtf8(text, codePage437High[byte - 0x80u]);
        }
    }
    return text;
}

std::string BytesInHex(std::string_view bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::string CrcInHex(uint32_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (size_t i = 0; i < 8; ++i) {
        text[7 - i] = digits[(value >> (4 * i)) & 15];
    }
    return text;
}

std::string DosTimestamp(uint16_t date, uint16_t time) {
    unsigned year = 1980u + (date >> 9);
    unsigned month = (date >> 5) & 15u;
    unsigned day = date & 31u;
    unsigned hour = time >> 11;
    unsigned minute = (time >> 5) & 63u;
    unsigned second = 2u * (time & 31u);
    constexpr std::array<unsigned, 12> monthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59) {
        return {};
    }
    std::array<char, 20> text{};
    auto Put = [&text](size_t at, unsigned value, size_t digits) {
        for (size_t i = 0; i < digits; ++i) {
            text[at + digits - 1 - i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    Put(0, year, 4);
    text[4] = '-';
    Put(5, month, 2);
    text[7] = '-';
    Put(8, day, 2);
    text[10] = 'T';
    Put(11, hour, 2);
    text[13] = ':';
    Put(14, minute, 2);
    text[16] = ':';
    Put(17, second, 2);
    return std::string(text.data(), 19);
}

std::string PrintablePath(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return text;
}

std::string JsonLine(const nlohmann::ordered_json& record) {
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
