// The command tail as DOS gives it: words separated by bytes of 20h or below, no quoting.
// Each "/" becomes "\": on this host "/" is the separator people type.
#pragma once

#include <cstdint>
#include <string>

void SetCommandLine(int argc, const char* const* argv);
uint16_t ParamCount();
std::string ParamStr(uint16_t n);  // word n from 1; empty beyond the last
