// The scan of one file, in a worker process of its own: whether it is an archive and, if it is,
// every entry announced, decoded and checked as a test decodes and checks it (nothing is
// written), then reported; an archive stored in an entry is scanned too, in a worker of its
// own. Everything found goes to the maker as messages, each entry announced before it is
// decoded, so that the maker can tell of an entry whose decoding ended the worker.
#pragma once

#include <cstdint>
#include <string>

// How deep archives in entries are scanned: an archive in an entry of the file is 1 deep.
constexpr uint8_t deepestNestedArchive = 3;
// The largest archive in an entry that is scanned: its bytes are held in memory meanwhile.
constexpr uint32_t nestedArchiveLimit = 16u << 20;

// In a new worker: scans the file at the host path `path`, and ends the process. The maker
// learns of it through the messages archiveBegins to archiveEnds, one of noArchive and
// unreadable, and stop before a fatal stop ends the worker.
[[noreturn]] void ScanFileInWorker(const std::string& path);
