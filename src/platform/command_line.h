// The words of the command line. On this host the shell splits the line and removes the
// quoting, so each argument is one word, blanks and all; each "/" becomes "\", the separator
// of DOS paths, since on this host "/" is the separator people type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void SetCommandLine(int argc, const char* const* argv);
uint16_t ParamCount();
std::string ParamStr(uint16_t n);  // word n from 1; empty beyond the last
// Word n as the host gave it, with its "/" kept: a host path to be used as typed.
std::string HostParamStr(uint16_t n);
// The name the program was started by (the last component of argv[0]); empty before
// SetCommandLine.
std::string_view ProgramName();
