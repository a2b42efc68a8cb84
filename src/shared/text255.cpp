// Text255 appending, cut at 255 bytes.
#include "shared/text255.h"

#include <algorithm>
#include <cstring>

// Copies what still fits behind the current length and drops the rest without a signal: at length
// 250, ten given bytes add five.
void Text255::Append(std::string_view text) {
    size_t room = chars.size() - length;
    size_t take = std::min(room, text.size());
    if (take > 0) {
        std::memcpy(chars.data() + length, text.data(), take);
    }
    // At most 255, so the cast loses nothing.
    length = static_cast<uint8_t>(length + take);
}

void Text255::Append(char c) {
    if (length < chars.size()) {
        chars[length] = c;
        ++length;
    }
}

Text255 operator+(const Text255& left, std::string_view right) {
    Text255 result = left;
    result.Append(right);
    return result;
}
