// The readings of an imploded entry.
#include "extractor/decode/imploded_readings.h"

#include <string>

#include "extractor/archive_reader.h"
#include "extractor/decode/bit_stream.h"
#include "extractor/decode/entry_io.h"
#include "extractor/decode/unimplode.h"
#include "extractor/stops.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"

// Reads an entry once when both candidates for the shortest copy agree or the archive cannot seek.
// Otherwise it tries the tree-count value, the dictionary value, then the tree-count value again,
// stopping early once a CRC-32 matches. Each retry rewinds input and output first, and
// implodedReading keeps the value last used.
ImplodedReading implodedReading;

namespace {

// The entry decoded once more from its first compressed byte into an emptied output file; a
// test has no file to empty.
void DecodeAgain(int32_t dataStart, uint8_t minMatch, bool badCodeEndsReading) {
    OutputWriter& writer = outputWriter;
    SeekArchive(dataStart);
    ResetOutput();
    if (!writer.discard) {
        uint16_t result = SeekFile(writer.outputFile, 0);
        if (result == 0) {
            // A reading that ends sooner than the one before would otherwise leave old bytes at
            // the end.
            result = TruncateFile(writer.outputFile);
        }
        if (!ReportFileResult(result)) {
            ExitProgram(result);
        }
    }
    StartEntryData();
    RestartBitStream();
    implodedReading.minMatch = minMatch;
    // Empties the trees too: InsertCode takes a link left from the previous reading for an
    // ambiguous tree.
    StartUnimplodeReading(minMatch, badCodeEndsReading);
    UnimplodeReading();
}

bool ReadingMatchesCrc() {
    FoldOutputCrc();
    return !unimplodeTables.readingFailed && ~outputWriter.runningCrc == currentEntry.crc32;
}

}  // namespace

void Unimplode() {
    const CurrentEntry& entry = currentEntry;
    uint8_t standardMinMatch = unimplodeTables.minMatch;
    uint8_t oldMinMatch = DictionaryMinMatch(entry.flags);
    implodedReading.minMatch = standardMinMatch;
    // An 8K dictionary with two trees gives 3 against 2; with three trees both give 3.
    if (oldMinMatch == standardMinMatch) {
        // badCodeEndsReading is still false from AllocUnimplodeTables, so a bad code stops the
        // program here.
        UnimplodeReading();
        return;
    }
    if (!archiveReader.canSeek) {
        // One reading only: a bad code ends it where the stop then comes.
        StartUnimplodeReading(standardMinMatch, true);
        UnimplodeReading();
        if (!ReadingMatchesCrc()) {
            WriteDiagnostic("unzek: " + entryCounters.entryPath +
                            ": the archive cannot be read again to try the imploding rule of "
                            "the first writers");
        }
        // The stop was held back so that the diagnostic comes first.
        if (unimplodeTables.readingFailed) {
            StopAtBadCode();
        }
        return;
    }
    // Taken before ReadTrees consumes any input.
    int32_t dataStart = ArchiveReadPosition();
    StartUnimplodeReading(standardMinMatch, true);
    UnimplodeReading();
    if (ReadingMatchesCrc()) {
        return;
    }
    DecodeAgain(dataStart, oldMinMatch, true);
    if (ReadingMatchesCrc()) {
        return;
    }
    DecodeAgain(dataStart, standardMinMatch, false);
}
