// Drives and current directories. The host has one drive, C:, whose root is "/"; its current
// directory is the host's working directory.
#pragma once

#include <cstdint>
#include <string>

char GetCurrentDrive();  // always 'C'
// The current directory of `drive` (a letter, either case) without drive and leading "\",
// components joined by "\" and a-z upper-cased, empty at the root, in the code page's bytes
// as ParamStr gives paths: 0, or 15 (invalid drive).
uint16_t GetCurrentDirectory(char drive, std::string& directory);
