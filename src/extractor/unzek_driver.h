// The unzek program: options, banner, command line, the I/O buffers and the order in which the
// walk runs.
#pragma once

#include <cstdint>

[[noreturn]] int RunUnzek(int argc, const char* const* argv);
// The options before the archive's name (--help and --version answer and end the program;
// an unknown one ends it with exit code 10); returns the number of the archive's word.
uint16_t ParseOptions();
// Fills extractorSettings from the archive's word on, or shows the usage.
void ParseCommandLine(uint16_t archiveWord);
void WriteUsage();              // the usage text
[[noreturn]] void ShowUsage();  // the usage text, exit code 0
void AllocateIoBuffers();       // both 8192-byte buffers, or FatalError
