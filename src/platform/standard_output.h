// Standard output as plain bytes, for what the programs write there beyond the DOS dialogue
// (records for scripts): no cursor, no line as it stands on a screen, nothing held back.
#pragma once

#include <string_view>

// Writes every byte. A write that fails is said on standard error and ends the program, as
// the console's does: 101 for a full disk, else DOS's code for the failure.
void WriteStandardOutput(std::string_view bytes);
