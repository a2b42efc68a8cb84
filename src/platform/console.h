// The console: text to standard output, lines ended CR LF, and a cursor with column and row
// counted from 1. The screen is the DOS machine's: each byte is one column, and a byte of 80h
// or above goes out as the UTF-8 of its character in the code page, on a terminal and into a
// file alike. On a terminal text goes out at once and cursor moves are sent as ANSI
// sequences. Otherwise each line is written as it stands on the screen when its line end
// comes, so a log holds neither progress figures nor control characters.
#pragma once

#include <cstdint>
#include <string_view>

void WriteConsole(std::string_view text);
// A name from an archive or a directory: bytes below 20h and 7Fh are shown as "?", so that
// a name can neither drive the terminal nor forge lines in a log.
void WriteConsoleName(std::string_view name);
uint16_t CursorColumn();
uint16_t CursorRow();
void SetCursor(uint16_t column, uint16_t row);  // a position off the screen is ignored
void ClearToEndOfLine();
void DeleteCursorLine();  // the lines below move up one row
// Writes what the current line holds so far (a no-op on a terminal): before a key is read
// and when the program ends.
void FlushConsole();
