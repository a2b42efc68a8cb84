// The words of DOS's result codes, as both programs report a failed file operation.
#pragma once

#include <cstdint>

#include "platform/dos_error.h"
#include "shared/text255.h"

// "File Not Found", "Path Not Found", "Access Denied", "Disk Full", or "I/O Error # " and the
// code in decimal.
Text255 DosResultText(uint16_t result);
