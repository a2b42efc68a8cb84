// The walk over the archive's entries: each local header in turn, the entries that a filespec
// selects extracted, listed or tested, the others passed over.
#pragma once

// Opens the archive, takes every entry in turn until the central directory or the end, and
// closes it; then names on standard error each typed filespec that selected no entry.
void WalkArchive();
// The exit code of a walk that ended normally: 2 when a salvage passed over a stretch of the
// archive, else 1 when an entry was not extracted intact, 11 when a typed filespec selected
// nothing and nothing failed, else 0.
int ExitCodeOfWalk();
