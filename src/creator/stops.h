// How zekpak ends and what its exit code reports: the fatal report, the stop at a failed
// file operation, and the losses that turn a normal end into exit code 1.
#pragma once

#include <cstdint>

#include "shared/text255.h"

// What the exit code reports at a normal end.
struct CreatorStatus {
    bool fileSkipped = false;  // a listed file could not be opened: the archive lacks it
    bool nameShared = false;   // a later find took the name of another file, which is left out
    bool fileLeftOut = false;  // a file fits no archive: its name too long, or its size
};
extern CreatorStatus creatorStatus;

// Two blank lines, "Voravi.Exe", "   Error: " and the message (a CR LF in it starts a new
// line), "   Program halted", two blank lines; exit code 128, nothing released.
[[noreturn]] void HaltWithError(const Text255& message);
// Ends the program for a failed file operation: DOS's error number becomes the exit code
// (dosDiskFull, 101, for a write that placed fewer bytes than given), after a line that names it.
[[noreturn]] void StopOnFileError(uint16_t result);
inline void CheckFileResult(uint16_t result) {
    if (result != 0) {
        StopOnFileError(result);
    }
}
