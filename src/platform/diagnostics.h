// Diagnostics beyond the console dialogue: one line each on standard error, which the
// dialogue never uses, so that standard output stays as the programs have always written it.
#pragma once

#include <string_view>

// Writes the line and a line end ("\n") to standard error; a failure is ignored. The line is
// the DOS machine's text: each byte of 80h and above goes out as the UTF-8 of its character
// in the code page, as on the console. Bytes below 20h and 7Fh in it are shown as "?", as in
// the console's names.
void WriteDiagnostic(std::string_view line);
// The same for a line that holds host names as the host spells them (UTF-8, or whatever bytes
// a name has): its bytes go out as they are, control bytes aside.
void WriteHostDiagnostic(std::string_view line);
