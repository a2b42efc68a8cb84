// The sizes and the names of a split set's archives.
#include "creator/split_names.h"

#include <algorithm>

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
    std::string lower = text.empty() ? std::string() : std::string(text);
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
    size_t digitsStart = dot;
    while (digitsStart > 0 && upper[digitsStart - 1] >= '0' && upper[digitsStart - 1] <= '9') {
        --digitsStart;
    }
    // The numbers of a set never begin with 0, and nine digits stand for more archives than
    // any set can have.
    size_t digitCount = dot - digitsStart;
    if (digitCount == 0 || digitCount > 9 || upper[digitsStart] == '0') {
        return 0;
    }
    uint32_t number = 0;
    for (size_t i = digitsStart; i < dot; ++i) {
        number = number * 10 + static_cast<uint32_t>(upper[i] - '0');
    }
    std::string expected = SplitMemberName(archiveName, number);
    return UpperText(std::string_view(expected).substr(NameStart(expected))) == upper ? number : 0;
}
