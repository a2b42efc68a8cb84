// Names in a DOS code page as a user sees them on a UTF-8 system, worked out by the C
// library's iconv, apart from the programs: the expected text of the tests.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 of `bytes` read in `codePage` (an iconv name: "IBM437", "IBM850", "IBM866");
// bytes below 80h stay as they are.
std::string Utf8Of(std::string_view bytes, const char* codePage = "IBM437");
// The bytes of UTF-8 `text` in `codePage`; empty when the code page lacks a character of it.
std::string BytesIn(std::string_view text, const char* codePage = "IBM437");
// How the programs show a name: bytes below 20h and 7Fh as "?", the rest in UTF-8.
std::string ShownName(std::string_view bytes, const char* codePage = "IBM437");
