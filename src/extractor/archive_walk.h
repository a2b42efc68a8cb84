// The walk over the archive's entries: each local header in turn, the entries that a filespec
// selects extracted, the others passed over.
#pragma once

// Opens the archive, processes every entry in turn until the central directory or the end,
// and closes it.
void WalkArchive();
