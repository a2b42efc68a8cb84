// The words of the command line. On this host the shell splits the line and removes the
// quoting, so each argument is one word, blanks and all; each "/" becomes "\", the separator
// of DOS paths, since on this host "/" is the separator people type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void SetCommandLine(int argc, const char* const* argv);
uint16_t ParamCount();
// Word n from 1 (empty beyond the last) in the code page's bytes, as DOS would have been given
// it: each character in its byte, and a component with a character the code page lacks as
// the 8.3 name of the file or folder it names. A word that cannot be so given (such a
// component names nothing) is given as typed.
std::string ParamStr(uint16_t n);
// Whether word n can be given in the code page; the programs refuse one that cannot.
bool ParamFitsCodePage(uint16_t n);
// Word n as the host gave it, each "/" a "\" as in ParamStr: for lines on standard error
// about the word itself.
std::string HostParamStr(uint16_t n);
// Word n exactly as the host gave it, its "/" kept: a host path to be used as typed.
std::string TypedParamStr(uint16_t n);
// The name the program was started by (the last component of argv[0]); empty before
// SetCommandLine.
std::string_view ProgramName();
