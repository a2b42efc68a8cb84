// The listing of an archive: a line for each selected entry from its local header (sizes,
// method, ratio, date and time, CRC-32, name), then a line of totals. The entries' data are
// passed over, never decoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/text255.h"

struct ArchiveListing {
    uint32_t entries = 0;
    int64_t uncompressed = 0;
    int64_t compressed = 0;
};
extern ArchiveListing archiveListing;

// The method as the listing names it: Stored, Shrunk, Reduced 1..4, Imploded with its window
// and tree count, or the code of another method.
std::string MethodName(uint16_t method, uint16_t flags);
// The share saved, in whole percent rounded to the nearest (halves away from zero); 0 for an
// empty entry, negative for one that grew.
int32_t SavedPercent(int64_t uncompressed, int64_t compressed);

void BeginListing();       // the column heads
void ListSelectedEntry();  // currentEntry's line; its data are passed over
void EndListing();         // the totals
// After the totals, a blank line and the archive's comment (nothing for an empty one), as a
// DOS screen showed it: its lines ended as the console ends them, whatever line ends it has
// (CR LF, LF or CR), tabs as blanks to the next column of eight, and the text ended at a
// Ctrl-Z, DOS's mark of the end of a text. Other control bytes are shown as "?", as in names.
void ListComment(std::string_view comment);
