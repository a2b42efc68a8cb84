// Text255: a text of at most 255 bytes with its length in one byte. Assigning or appending
// past 255 keeps the first 255 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct Text255 {
    uint8_t length = 0;
    std::array<char, 255> chars{};

    Text255() = default;
    Text255(std::string_view text) { Append(text); }  // NOLINT: texts convert freely
    Text255(const char* text) : Text255(std::string_view(text)) {}

    std::string_view View() const { return {chars.data(), length}; }
    bool Empty() const { return length == 0; }
    char operator[](size_t index) const { return chars[index]; }  // 0-based
    char Last() const { return length == 0 ? '\0' : chars[length - 1u]; }

    void Append(std::string_view text);
    void Append(char c);
    void DropLast() {
        if (length > 0) {
            --length;
        }
    }

    bool operator==(const Text255& other) const { return View() == other.View(); }
};

Text255 operator+(const Text255& left, std::string_view right);
