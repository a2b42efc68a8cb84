// Texts of a scan's records.
#include "extractor/scan/scan_text.h"

#include <array>
#include <nlohmann/json.hpp>

// Each function here builds a new string from its arguments alone: none keeps state or calls
// another, so they can be called in any order. Hexadecimal digits come from a table indexed by
// four bits, decimal ones from repeated division. Bytes from 80h up pass through the path
// functions unchanged; malformed UTF-8 is replaced only when a record becomes JSON.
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
        // Filled from the right, lowest four bits first, so small values keep their leading zeros:
        // 1A2Bh gives "00001A2B".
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
    // Seconds are stored halved: time 28C4h holds 5, 6 and 4, which is 05:06:08.
    unsigned second = 2u * (time & 31u);
    constexpr std::array<unsigned, 12> monthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // The month is tested first because its four bits can hold 0 or 13 to 15, which would index
    // outside monthDays.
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

std::string EntryPath(std::string_view archive, std::string_view name) {
    std::string path(archive);
    path.push_back('/');
    path.append(name);
    return path;
}

std::string PrintablePath(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, since a signed char from 80h up would be negative and turn UTF-8
        // into "?".
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return text;
}

std::string JsonLine(const nlohmann::ordered_json& record) {
    // Indent -1 keeps the record on one line; the replace handler prevents the exception dump
    // throws by default on invalid UTF-8.
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
