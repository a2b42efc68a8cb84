// The words of DOS's result codes, as both programs report a failed file operation.
#pragma once

#include <cstdint>

#include "shared/text255.h"

// The result codes that the programs name. A run that such a failure ends ends with the code
// itself as its exit code, so the values are DOS's own; dosDiskFull is not a DOS code but the
// programs' own word for a write that placed fewer bytes than it was given.
enum DosError : uint16_t {
    dosFileNotFound = 2,
    dosPathNotFound = 3,
    dosAccessDenied = 5,
    dosDiskFull = 101,
};

// "File Not Found", "Path Not Found", "Access Denied", "Disk Full", or "I/O Error # " and the
// code in decimal.
Text255 DosResultText(uint16_t result);
