// The unzek program: banner, command line, the I/O result report, the fatal stop, the I/O
// buffers and the order in which the walk runs.
#pragma once

#include <array>
#include <cstdint>

#include "shared/text255.h"

struct ExtractorSettings {
    Text255 archiveName;                  // upper-cased, ".ZEK" added when it holds no "."
    Text255 outputPath;                   // empty (the current directory) or ending in one "\"
    std::array<Text255, 20> fileSpecs{};  // as typed, less a trailing "\"
    uint16_t fileSpecCount = 0;           // 1..20 once parsed
};
extern ExtractorSettings extractorSettings;

// What the exit code reports at a normal end.
struct ExtractorStatus {
    bool entryFailed = false;  // a selected entry was not extracted intact
};
extern ExtractorStatus extractorStatus;

[[noreturn]] int RunUnzek(int argc, const char* const* argv);
void ParseCommandLine();        // fills extractorSettings or shows the usage
[[noreturn]] void ShowUsage();  // exit code 0
// Prints a line end, the message, "Returning to DOS" and an empty line; exit code 128.
// Neither flushes nor closes the output file.
[[noreturn]] void FatalError(const Text255& message);
// True for 0; otherwise prints the code's line and returns false.
bool ReportFileResult(uint16_t result);
void AllocateIoBuffers();  // both 8192-byte buffers, or FatalError
