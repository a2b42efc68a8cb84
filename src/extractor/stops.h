// How unzek ends and what its exit code reports: the fatal stop, the report of a failed file
// operation, and the failures of single entries that turn a normal end into exit code 1.
#pragma once

#include <cstdint>

#include "shared/text255.h"

// What the exit code reports at a normal end.
struct ExtractorStatus {
    bool entryFailed = false;  // a selected entry was not extracted intact
    Text255 stopMessage;       // the message of the fatal stop, once it came
    // In a salvage, the walk's way on after a decoder stopped on an entry's corrupt data: it
    // ends that entry, takes the rest of the archive and ends the program, and never returns.
    // The walk sets it; FatalError calls it in place of the end of the run while
    // stopEndsEntry holds. A call upwards, met here in the stops that every decoder reaches.
    void (*carryOnAfterStop)() = nullptr;
    bool stopEndsEntry = false;  // an entry's compressed data are being decoded
    uint16_t stopsCarried = 0;   // each one leaves the stopped decoder's frames on the stack
    // In a worker of a scan, what it does at a stop that ends the program, before the end: it
    // tells its maker the stop's message, which only this process knows. Set by the worker.
    void (*beforeStopEnds)() = nullptr;
};
extern ExtractorStatus extractorStatus;

// The most decoder stops a run carries on after: the frames of each stay on the stack below
// the rest of the walk, a few kilobytes apiece. The next stop ends the run as it always did.
constexpr uint16_t carriedStopLimit = 500;

// Prints a line end, the message, "Returning to DOS" and an empty line; exit code 128.
// Neither flushes nor closes the output file. While stopEndsEntry holds in a salvage, the
// message and its line end are followed by the carry-on instead.
[[noreturn]] void FatalError(const Text255& message);
// The end of the run, exit code 128, after a decoder's stop on corrupt data whose lines it
// printed itself, `message` among them (it becomes stopMessage); in a salvage, while
// stopEndsEntry holds, the carry-on instead.
[[noreturn]] void StopOnCorruptData(const Text255& message);
// True for 0; otherwise prints the code's line and returns false.
bool ReportFileResult(uint16_t result);
