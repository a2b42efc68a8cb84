// The copy of a stored entry.
#include "extractor/decode/stored_copy.h"

#include "extractor/decode/entry_io.h"

// Stored data go from the archive buffer to the output buffer a run at a time: a run is what
// AvailableEntryBytes allows, so figures, fills and writes come exactly where they would byte
// by byte. Where it allows nothing, one byte goes through GetCompressedByte.
void CopyStored() {
    while (entryCounters.remainingCompressed > 0) {
        EntryBytes input = AvailableEntryBytes();
        if (input.count == 0) {
            int16_t b = GetCompressedByte();
            if (b < 0) {
                DrainCompressedCount();
                return;
            }
            PutOutputByte(static_cast<uint8_t>(b));
            continue;
        }
        PutOutputBytes(input.next, input.count);
        ConsumeEntryBytes(input.count);
    }
}
