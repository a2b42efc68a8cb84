// The copy of a stored entry.
#include "extractor/decode/stored_copy.h"

#include <algorithm>

#include "extractor/archive_reader.h"
#include "extractor/decode/entry_io.h"

// Stored data go from the archive buffer to the output buffer a run at a time. A run ends
// before the byte that shows the next percentage and where the archive buffer ends, so
// figures, fills and writes come exactly where they would byte by byte.
void CopyStored() {
    EntryCounters& counters = entryCounters;
    ArchiveReader& reader = archiveReader;
    while (counters.remainingCompressed > 0) {
        int64_t run = counters.remainingCompressed;
        if (counters.nextProgressAt >= 0) {
            run = std::min<int64_t>(
                run, int64_t{counters.remainingCompressed} - counters.nextProgressAt);
        }
        if (run == 0 || reader.inputPos > reader.inputCount) {
            int16_t b = GetCompressedByte();
            if (b < 0) {
                DrainCompressedCount();
                return;
            }
            PutOutputByte(static_cast<uint8_t>(b));
            continue;
        }
        run = std::min<int64_t>(run, int64_t{reader.inputCount} - reader.inputPos + 1);
        PutOutputBytes(reader.inputBuffer + reader.inputPos - 1, static_cast<size_t>(run));
        reader.inputPos = static_cast<uint16_t>(reader.inputPos + run);
        counters.remainingCompressed = static_cast<int32_t>(counters.remainingCompressed - run);
    }
}
