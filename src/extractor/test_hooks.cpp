// The reset of unzek's program-wide state for tests and fuzz harnesses.
#include "extractor/test_hooks.h"

#include "extractor/archive_listing.h"
#include "extractor/archive_reader.h"
#include "extractor/archive_salvage.h"
#include "extractor/decode/bit_stream.h"
#include "extractor/decode/entry_io.h"
#include "extractor/decode/imploded_readings.h"
#include "extractor/decode/unimplode.h"
#include "extractor/decode/unreduce.h"
#include "extractor/decode/unshrink.h"
#include "extractor/decode/window.h"
#include "extractor/extract_entry.h"
#include "extractor/extractor_settings.h"
#include "extractor/scan/scan_settings.h"
#include "extractor/stops.h"

// Returns the extractor's global records to their initial values and sets the switches that tests
// use. The three setters below write into records that this reset overwrites, so they take effect
// only when called after it. The reset also clears the two stop callbacks in extractorStatus,
// which RunScanWorker sets again.
void ResetExtractorState() {
    extractorSettings = {};
    fileSpecUse = {};
    archiveListing = {};
    testSummary = {};
    entryVerdict = {};
    archiveSalvage = {};
    extractorStatus = {};
    archiveReader = {};
    currentEntry = {};
    outputWriter = {};
    entryCounters = {};
    bitStream = {};
    unshrinkTables = {};
    unshrinkStringPlaces = {};
    unreduceTables = {};
    unimplodeTables = {};
    unimplodeLookup = {};
    window = {};
    decoderPaths = {};
    progressWatch = {};
    outputCopy = {};
    implodedReading = {};
    scanSettings = {};
    scanFaults = {};
}

void UseFastPaths(bool fast) {
    decoderPaths.fast = fast;
}

void WatchProgress(std::vector<std::pair<int32_t, int32_t>>* points) {
    // Only the pointer is kept: the vector must outlive the watch, which ends with nullptr or a
    // reset.
    progressWatch.points = points;
}

void CrashScanWorkerAt(const std::string& entryName) {
    // ScanEntry compares this with the name's stored bytes, before conversion to UTF-8, and aborts
    // after announcing the entry.
    scanFaults.crashAtEntry = entryName;
}
