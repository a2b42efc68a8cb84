// The unzek program: banner, command line, the I/O buffers and the order in which the walk
// runs.
#pragma once

[[noreturn]] int RunUnzek(int argc, const char* const* argv);
void ParseCommandLine();        // fills extractorSettings or shows the usage
[[noreturn]] void ShowUsage();  // exit code 0
void AllocateIoBuffers();       // both 8192-byte buffers, or FatalError
