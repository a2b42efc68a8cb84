// Code page conversions for the tests' expected text, one iconv call each.
#include "support/code_page_text.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

namespace {

// The whole of `in` converted, or nothing when iconv refuses any of it.
std::string Convert(std::string_view in, const char* from, const char* to) {
    // iconv_open takes the target encoding first, the reverse of this function's parameters.
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv knows no ") + from + " or " + to);
    }
    std::string input(in);
    // Room for four bytes per input byte, the longest UTF-8 character; if the output ran out,
    // iconv would fail and the result would be empty.
    std::vector<char> output(input.size() * 4 + 16);
    char* inAt = input.data();
    size_t inLeft = input.size();
    char* outAt = output.data();
    size_t outLeft = output.size();
    size_t result = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft != 0) {
        return {};
    }
    // outLeft counts the unused bytes, so the difference is what iconv wrote.
    return std::string(output.data(), output.size() - outLeft);
}

}  // namespace

std::string Utf8Of(std::string_view bytes, const char* codePage) {
    std::string out;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(c);
        } else {
            // Converting byte by byte means that one refused byte adds nothing while the others
            // stay.
            out += Convert(std::string_view(&c, 1), codePage, "UTF-8");
        }
    }
    return out;
}

std::string BytesIn(std::string_view text, const char* codePage) {
    return Convert(text, "UTF-8", codePage);
}

std::string ShownName(std::string_view bytes, const char* codePage) {
    std::string shown(bytes);
    // Replaced before the conversion, as "?" passes through Utf8Of unchanged: 41h 0Ah 82h in
    // IBM437 shows as "A?é".
    for (char& c : shown) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return Utf8Of(shown, codePage);
}
