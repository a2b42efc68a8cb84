// The archives a run writes: the one archive, or with --split as many as the files need, each
// at most creatorSettings.splitSize bytes and complete by itself (its own central directory
// and end record), named by their numbers. Each holds at most 65 535 entries, the most its
// end record counts.
#pragma once

#include <cstdint>
#include <string>

#include "creator/file_list.h"

constexpr uint32_t archiveEntryLimit = 65535;

struct ArchiveSet {
    uint32_t number = 0;       // of the archive being written: 1, 2, ... (only with --split)
    std::string name;          // its name, typed as archiveName is
    uint32_t entries = 0;      // entries in it so far
    int64_t centralBytes = 0;  // what their central headers will take
};
extern ArchiveSet archiveSet;

// Creates the next archive under its temporary name (CreateArchiveFile): the one archive, or
// the set's next; nothing of it is noted yet.
void BeginArchive();
// Whether the set has a largest size.
bool IsSplitRun();
// The size of an archive that holds the node's file alone, stored, with the comment.
int64_t StoredArchiveSize(const FileNode& node);
// Whether that is at most the set's size.
bool FitsAloneStored(const FileNode& node);
// Whether the archive, closed after the entry just finished, would be at most splitSize
// bytes; always so for a run without --split.
bool EntryFits();
// Cuts the entry just finished off the archive, which then ends where it began.
void DropEntry();
// The entry just finished stays in the archive: counted, and noted for the check.
void TakeEntry(const FileNode& node);
// The shown name of the archive being written.
std::string ShownArchiveName();

// The lowest number of an archive of the set that stands in the archive's folder already, or
// 0 when none does.
uint32_t FirstExistingMember();
// After the run: a line on standard error for each archive of the set that stands in the
// folder with a number above the last one written, and so is of another run.
void NoteMembersLeftStanding();
