// Where the entries of an archive begin. A self-extracting archive is a program with the
// archive after it: its first local header is found through the end record and the central
// directory, whose offsets may or may not count the program before them, or else by a
// bounded scan for the local header's signature.
#pragma once

#include <cstdint>
#include <string>

// Right after OpenArchive: when the archive does not begin with a local header (nor with the
// end record of an empty archive, nor a central header), the read position moves to its first
// local header, if one is found; otherwise it stays where it was, so that the walk meets the
// damaged header there as ever.
void FindArchiveStart();

// How far the scan reads: a program before an archive is a few tens of kilobytes.
constexpr int32_t archiveStartScanLimit = 4 << 20;

// Where the end record stands, and what it says of the central directory before it.
struct CentralDirectoryPlace {
    int32_t endAt = -1;          // the end record's first byte
    int32_t centralAt = -1;      // the end record less the central directory's stated size
    int64_t shift = 0;           // centralAt less the offset the end record states
    uint16_t entriesTotal = 0;   // the records the end record counts
    uint16_t commentLength = 0;  // of the archive's comment, which follows the end record
};
// The last end record in the archive's last 65557 bytes whose comment fits in the file,
// with the central directory's place before it; false when there is none, or when the
// directory would begin before the file. A program put before the archive without its
// offsets corrected shifts every offset by its length, which `shift` then gives. Reads past
// the reader: the caller moves the read position where it wants it afterwards.
bool FindCentralDirectory(CentralDirectoryPlace& place);
// The archive's comment: the text that follows the end record FindCentralDirectory finds, as
// long as the record says (at most 65535 bytes), in the code page's bytes; empty when there is
// none or the archive cannot seek. Reads past the reader.
std::string ReadArchiveComment();
// `count` bytes at `offset` of the archive, read past the reader; false when they are not
// all there or a read fails (the walk then meets the failure again if it matters).
bool ReadArchiveAt(int64_t offset, uint8_t* bytes, uint16_t count);
