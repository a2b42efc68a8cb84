// The --charset option of both programs: the code page that names, the console and the
// keyboard use, taken before any word of the command line is read as a path or a filespec.
#pragma once

#include <cstdint>
#include <string_view>

// The code page of the archives of the era: the one a DOS machine had unless told otherwise.
constexpr std::string_view defaultCodePage = "437";

// Selects the code page `typed` after --charset (empty when none was typed: the default), and
// checks that words firstWord and later can be given in it. An unknown code page, or a word
// that the code page cannot spell and whose 8.3 name cannot stand for it, is named on
// standard error (lines that begin with `program` and ": ") and ends the program with exit
// code 10.
void TakeCodePage(std::string_view program, std::string_view typed, uint16_t firstWord);
