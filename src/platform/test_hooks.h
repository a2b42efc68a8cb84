// For tests and fuzz harnesses only: nothing of the programs reaches these.
#pragma once

#include <cstdint>

// The size of the arena from now on; blocks already handed out still count.
void SetArenaParagraphs(uint16_t paragraphs);
// Faults of the disk, for the tests of a full disk and a failing read: the disk takes
// `bytes` more bytes of writes in all and then none (-1: no end); reads deliver `bytes`
// more bytes in all and then fail with DOS's read fault 30 (-1: they never fail); files grow
// to at most `bytes` (the largest size a file may have, 2^31 - 1 by default).
void SetDiskSpace(int64_t bytes);
void SetReadsBeforeFailure(int64_t bytes);
void SetFileSizeLimit(int32_t bytes);
// The console forgets the line it holds and looks at standard output afresh at its next
// write: for a test that runs a statement in a child process with standard output captured.
void RestartConsole();
// How many block reads of files were made since the machine was reset.
uint64_t FileReadsMade();
// Frees every block, closes every handle, forgets the console line and the directory
// cache, removes a replacement file not committed, gives the arena its full size and the
// disk its faultless state again, and leaves bytes as they are (the code page "raw").
void ResetDosMachine();
