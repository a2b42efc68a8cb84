// The sizes and the names of a split set's archives.
#include "creator/split_names.h"

#include <algorithm>
#include <climits>

#include "shared/filename.h"

namespace {

constexpr size_t dosBaseLength = 8;

// Where the file name begins in a typed archive name: after its last "\" or ":".
size_t NameStart(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

bool ParseSplitSize(std::string_view text, int32_t& bytes) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    for (const FloppyFormat& format : floppyFormats) {
        if (lower == format.name) {
            bytes = format.freeBytes;
            return true;
        }
    }
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > INT32_MAX) {
        return false;
    }
    bytes = static_cast<int32_t>(value);
    return true;
}

std::string SplitMemberName(const std::string& archiveName, uint32_t number) {
    size_t nameStart = NameStart(archiveName);
    std::string_view name = std::string_view(archiveName).substr(nameStart);
    size_t dot = std::min(name.find('.'), name.size());
    std::string digits = std::to_string(number);
    size_t kept = dot + digits.size() <= dosBaseLength
                      ? dot
                      : dosBaseLength - std::min(digits.size(), dosBaseLength);
    return archiveName.substr(0, nameStart) + std::string(name.substr(0, kept)) + digits +
           std::string(name.substr(dot));
}

uint32_t SplitMemberNumber(const std::string& archiveName, std::string_view name) {
    std::string upper = UpperText(name);
    size_t dot = std::min(upper.find('.'), upper.size());
    // The number is the end of the base name's last run of digits, which may hold digits of
    // the name as well (DISK2.ZIP gives DISK21.ZIP): each end is tried. The numbers of a set
    // never begin with 0, and nine digits stand for more archives than a set can have.
    uint32_t number = 0;
    uint32_t scale = 1;
    for (size_t start = dot; start > 0 && dot - start < 9; --start) {
        char digit = upper[start - 1];
        if (digit < '0' || digit > '9') {
            break;
        }
        number += static_cast<uint32_t>(digit - '0') * scale;
        scale *= 10;
        if (digit == '0') {
            continue;
        }
        std::string expected = SplitMemberName(archiveName, number);
        if (UpperText(std::string_view(expected).substr(NameStart(expected))) == upper) {
            return number;
        }
    }
    return 0;
}
