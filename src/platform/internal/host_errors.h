// Inside the platform: the DOS result codes that host failures become.
#pragma once

#include <cstdint>
#include <string>

// The DOS code of a host errno: file or path not found, access denied, no handle left, a
// write or read fault for an I/O error (as `writing` says), and a general failure for
// anything else.
uint16_t HostErrorToDos(int error, bool writing);
// 2 or 3 for a path that does not exist, depending on whether its directory does.
uint16_t MissingPathError(const std::string& hostPath);
