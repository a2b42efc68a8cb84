// How unzek ends and what its exit code reports: the fatal stop, the report of a failed file
// operation, and the failures of single entries that turn a normal end into exit code 1.
#pragma once

#include <cstdint>

#include "shared/text255.h"

// What the exit code reports at a normal end.
struct ExtractorStatus {
    bool entryFailed = false;  // a selected entry was not extracted intact
    Text255 stopMessage;       // the message of the fatal stop, once it came
};
extern ExtractorStatus extractorStatus;

// Prints a line end, the message, "Returning to DOS" and an empty line; exit code 128.
// Neither flushes nor closes the output file.
[[noreturn]] void FatalError(const Text255& message);
// True for 0; otherwise prints the code's line and returns false.
bool ReportFileResult(uint16_t result);
