// The walk over a damaged archive. Where the walk would stop (bytes that are no local header,
// a header whose fields cannot be, an entry whose data pass the end of the archive), the next
// local header that a writer of the era could have written is searched for, and the walk
// goes on there. The central directory, where it is found, says where the archive's own
// entries stand and, where it is whole, which of the headers found are entries of this
// archive and not of one stored inside an entry. Every stretch passed over is kept.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/archive_records.h"

// A stretch of the archive that held no entry the walk could take: the archive offsets of
// its first and its last byte.
struct PassedStretch {
    int64_t first = 0;
    int64_t last = 0;
};

// An entry as the central directory names it, and where its local header was found.
struct CentralRecord {
    std::string name;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    int64_t headerAt = -1;  // a plausible local header of that name stands there; -1: none
    // The rest of what the record says of the entry, for a report of it.
    uint16_t versionMadeBy = 0;  // low byte the version times 10, high byte the host system
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t externalAttributes = 0;  // for DOS, the attribute byte in the low byte
};

// What the walk learnt of the entry it took last.
enum class EntryCheck : uint8_t {
    unchecked,  // not decoded: listed, not selected, or not decodable here
    intact,     // decoded whole, with its CRC-32: nothing in its data is an entry of ours
    damaged,    // decoded, and not intact
};

struct ArchiveSalvage {
    int64_t archiveSize = -1;   // -1 where it is not known: a pipe
    int64_t centralAt = -1;     // the central directory's first record, where one stands there
    bool centralWhole = false;  // every record the end record counts, read in one run
    std::vector<CentralRecord> central;
    // headerAt of the records that have one, rising, with the record's index.
    std::vector<std::pair<int64_t, size_t>> knownHeaders;
    std::vector<PassedStretch> passed;  // in the order the walk met them
    int64_t endAt = -1;         // the end record of the archive's central directory; -1: none found
    std::string comment;        // the archive's comment, which follows that end record
    uint16_t entriesTotal = 0;  // the records that end record counts
    // The step from the entry taken last to the next.
    int64_t nextAt = 0;  // where the next header should stand
    bool entryTaken = false;
    int64_t dataAt = 0;           // where the last entry's compressed data began
    int64_t headerAt = 0;         // where its local header stands
    LocalFileHeader localHeader;  // that header's own fields, before any were corrected
    EntryCheck entryCheck = EntryCheck::unchecked;
    int32_t dataUnread = 0;  // of its data, the bytes its method did not take
    bool ended = false;      // the entries are over: the central directory or the end was met
};
extern ArchiveSalvage archiveSalvage;

// Right after OpenArchive, in place of FindArchiveStart: the archive's size, its central
// directory with the local header each record names, and where the entries begin (offset 0,
// or where the central directory's first record stands behind a program or an advert).
// Reads past the reader, then leaves the read position where the entries begin.
void StartSalvage();
// The record of the central directory that names the local header at `at`, or nullptr.
const CentralRecord* CentralRecordAt(int64_t at);
// The next entry's local header into currentEntry, as ReadLocalHeader reads it, with the read
// position on its data; past damage the walk goes on at the next header found, and each
// stretch passed over is kept and named on standard error. False when the entries are over.
// The sizes may be the central directory's, or cut where the next entry's header stands.
bool ReadSalvagedHeader();
// What the entry just taken came to, and how many of its compressed bytes its method left
// unread when it was decoded.
void NoteEntryCheck(EntryCheck check, int32_t unread = 0);

// Whether a local header (with its name, `count` bytes in all) at `at` is one that a writer
// of the era could have written: a version, flags, method, date and time that can be, a name
// of 1 to 255 printable bytes, an extra field the walk can hold, and data that fit in an
// archive of `archiveSize` bytes (-1: not known); stored data as long as their content.
bool EraLocalHeader(const uint8_t* bytes, uint32_t count, int64_t at, int64_t archiveSize);
// Forward from the read position, before `limit`, the first local header that the walk may
// take in a damaged stretch: one of the era whose own bytes hold no header the central
// directory names, and, where the central directory is whole, one that it names. The read
// position ends on it (true) or at `limit` or the end of the archive (false).
bool FindNextLocalHeader(int64_t limit, int64_t& found);
