// The --charset option of both programs: the code page that names, the console and the
// keyboard use, taken before any word of the command line is read as a path or a filespec.
#pragma once

#include <cstdint>
#include <string_view>

// Selects the code page `name` and checks that words firstWord and later can be given in it.
// An unknown code page, or a word that the code page cannot spell and whose 8.3 name cannot
// stand for it, is named on standard error (lines that begin with `program` and ": ") and ends
// the program with exit code 10.
void TakeCodePage(std::string_view program, std::string_view name, uint16_t firstWord);
