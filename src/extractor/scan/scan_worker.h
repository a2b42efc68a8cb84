// The scan of files, in a worker process: for each, whether it is an archive and, if it is,
// every entry announced, decoded and checked as a test decodes and checks it (nothing is
// written), then reported; an archive stored in an entry is scanned too, in a worker of its
// own. Everything found goes to the maker as messages, each entry announced before it is
// decoded, so that the maker can tell of an entry whose decoding ended the worker. One
// archive at a time: each starts from the state the last one left, which holds nothing of it.
#pragma once

#include <cstdint>
#include <string>

// How deep archives in entries are scanned: an archive in an entry of the file is 1 deep.
constexpr uint8_t deepestNestedArchive = 3;
// The largest archive in an entry that is scanned: its bytes are held in memory meanwhile.
constexpr uint32_t nestedArchiveLimit = 16u << 20;

// In a new worker of kind jobTaker: takes the files to scan a few at a time (a job is their
// host paths, each ended by a 0 byte) and scans each in turn, until there are no more; then
// ends the process. The maker learns of each file through fileBegins, then the messages
// archiveBegins to archiveEnds, one of noArchive and unreadable, and stop before a fatal stop
// ends the worker. A worker whose decoder stopped on an entry's data and that carried on to
// the archive's end ends after that file: the stopped decoder's frames are still on its
// stack.
[[noreturn]] void RunScanWorker();
