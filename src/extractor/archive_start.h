// Where the entries of an archive begin. A self-extracting archive is a program with the
// archive after it: its first local header is found through the end record and the central
// directory, whose offsets may or may not count the program before them, or else by a
// bounded scan for the local header's signature.
#pragma once

#include <cstdint>

// Right after OpenArchive: when the archive does not begin with a local header (nor with the
// end record of an empty archive, nor a central header), the read position moves to its first
// local header, if one is found; otherwise it stays where it was, so that the walk meets the
// damaged header there as ever.
void FindArchiveStart();

// How far the scan reads: a program before an archive is a few tens of kilobytes.
constexpr int32_t archiveStartScanLimit = 4 << 20;
