// The read-back of a new archive before it takes its name: its end record and comment, its
// central directory and every entry as a reader meets them, each entry's data decoded and
// compared with the CRC-32 and size that zekpak computed from the bytes it read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/archive_records.h"

// An entry as it was written: its final local header and name, held in memory.
struct WrittenEntry {
    LocalFileHeader header;
    std::string name;
    int32_t offset = 0;  // where its local header stands
};

struct ArchiveCheck {
    std::vector<WrittenEntry> written;  // the entries of the archive being written, in order
};
extern ArchiveCheck archiveCheck;

// What the check found: passed, or where (an entry's name, or a record of the archive) and
// what differs.
struct CheckVerdict {
    bool passed = true;
    std::string where;
    std::string what;
};

// An entry of the archive being written, once its header is final.
void NoteWrittenEntry(const LocalFileHeader& header, std::string_view name, int32_t offset);
// Reads back the archive open in archiveOutput, with its central directory, end record and
// `comment` written: it passes when it holds exactly the entries noted, in order and each as
// written, a central header for each that repeats its local header, and that end record and
// comment, and when each entry's data decode to its size and CRC-32. The entries noted are
// forgotten. A read that fails stops the program as any failed file operation.
CheckVerdict CheckArchive(std::string_view comment);
