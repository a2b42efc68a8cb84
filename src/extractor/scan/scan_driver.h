// The scan of collections. Each path is an archive or a folder searched for files; every file
// is scanned in a worker process of its own (scan_worker), up to the jobs asked for at once,
// and what the workers found is written in the order of the paths, whatever order they end
// in: a line for each archive, or with --json a record for each entry and archive, then a
// summary. A worker that ends before its archive does is reported as that archive's verdict.
#pragma once

// Scans scanSettings.paths with the I/O buffers allocated, and ends the program: exit code 0
// when every entry is intact, 1 when one is not, 2 when a file could not be read as an archive
// (unreadable, no archive though named, a stretch passed over, a scan that ended early).
[[noreturn]] void RunScan();
