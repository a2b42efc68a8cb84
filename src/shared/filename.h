// The text helpers of both programs and the rule by which a name matches a filespec: both
// paths expanded against the current drive and directory, upper-cased and freed of "." and
// ".." components; names and extensions compared by wildcard, directories exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/text255.h"

Text255 UpperText(const Text255& text);  // a-z become A-Z, nothing else changes
std::string UpperText(std::string_view text);
// value in decimal, "-" first when negative, padded on the left with blanks to `width`.
Text255 NumberText(int32_t value, int16_t width);
// The first 8 characters of the names and the first 3 of the extensions by wildcard, in
// either text: "?" stands for one character and "*" for any run, and a "?" facing a "*"
// takes it as one character; a-z compare equal to A-Z. The expanded directories compare
// byte for byte and whole, however deep the current directory is.
bool MatchFileSpec(const Text255& first, const Text255& second);
