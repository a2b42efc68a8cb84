// What both programs print before anything else, and their usage texts, as the tests expect
// them on standard output.
#pragma once

#include <string>

inline const std::string unzekBanner =
    "\r\nUNZEK  extracts ZIP archives: stored, shrunk, reduced, imploded\r\n"
    "Version 1.0 of 2026-12-22\r\n\r\n";
inline const std::string zekpakBanner =
    "\r\nZEKPAK  creates ZIP archives of shrunk files\r\n"
    "Version 1.0 of 2026-12-22\r\n\r\n";
inline const std::string unzekUsage =
    "Usage:  Unzek ZipFileName [OutPathSpec] [FileSpec [...]]\r\n\r\n"
    "Optional file specifications may contain DOS \r\nwildcard characters.\r\n\r\n"
    "If no filespecs are entered, *.* is assumed.\r\n\r\n";
inline const std::string zekpakUsage =
    "ZEKPAK.Exe\r\n   Usage:   Zekpak zipfilename [filespec [...]]\r\n\r\n"
    "   A filespec is defined as [d:][\\path\\]name\r\n"
    "   where 'name' may contain DOS wildcard characters.\r\n\r\n"
    "   Multiple filespecs may be entered up to a maximum of 20.\r\n\r\n"
    "   If no filespecs are entered, *.* is assumed.\r\n\r\n";
