// DOS's result codes, as the platform's operations return them in a uint16_t (0 for
// success). A run that such a failure ends ends with the code itself as its exit code, so the
// values are DOS's own.
#pragma once

#include <cstdint>

enum DosError : uint16_t {
    dosFileNotFound = 2,
    dosPathNotFound = 3,
    dosNoHandleLeft = 4,  // too many open files
    dosAccessDenied = 5,
    dosInvalidHandle = 6,
    dosNotEnoughMemory = 8,
    dosInvalidBlock = 9,  // a block that the arena did not hand out
    dosInvalidDrive = 15,
    dosNoMoreFiles = 18,
    dosSeekError = 25,
    dosWriteFault = 29,
    dosReadFault = 30,
    dosGeneralFailure = 31,
    dosSharingViolation = 32,  // the file is open in this program
    // Not a DOS code but the programs' own word for a write that placed fewer bytes than it
    // was given, or standard output that takes no more.
    dosDiskFull = 101,
};
