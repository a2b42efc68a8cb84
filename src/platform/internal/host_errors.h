// Inside the platform: the DOS result codes that host failures become.
#pragma once

#include <cstdint>
#include <string>

// The DOS code of a host errno: 2, 3, 5, 4, 29 (writing) or 30 (reading) for an I/O error,
// and 31 for anything else.
uint16_t HostErrorToDos(int error, bool writing);
// 2 or 3 for a path that does not exist, depending on whether its directory does.
uint16_t MissingPathError(const std::string& hostPath);
