// Diagnostics beyond the console dialogue: one line each on standard error, which the
// dialogue never uses, so that standard output stays as the programs have always written it.
#pragma once

#include <string_view>

// Writes the line and a line end ("\n") to standard error; a failure is ignored. Bytes below
// 20h and 7Fh in it are shown as "?", as in the console's names.
void WriteDiagnostic(std::string_view line);
