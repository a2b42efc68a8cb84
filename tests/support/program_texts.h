// What both programs print before anything else, as the tests expect it on standard output.
#pragma once

#include <string>

inline const std::string unzekBanner =
    "\r\nUNZEK  extracts ZIP archives: stored, shrunk, reduced, imploded\r\n"
    "Version 1.0 of 2026-12-22\r\n\r\n";
inline const std::string zekpakBanner =
    "\r\nZEKPAK  creates ZIP archives of shrunk files\r\n"
    "Version 1.0 of 2026-12-22\r\n\r\n";
