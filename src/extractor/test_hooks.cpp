// The reset of unzek's program-wide state for tests and fuzz harnesses.
#include "extractor/test_hooks.h"

#include "extractor/archive_listing.h"
#include "extractor/archive_reader.h"
#include "extractor/archive_salvage.h"
#include "extractor/bit_stream.h"
#include "extractor/entry_io.h"
#include "extractor/extract_entry.h"
#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "extractor/unimplode.h"
#include "extractor/unreduce.h"
#include "extractor/unshrink.h"
#include "extractor/window.h"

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
    unreduceTables = {};
    unimplodeTables = {};
    window = {};
    decoderPaths = {};
    progressWatch = {};
}

void UseFastPaths(bool fast) {
    decoderPaths.fast = fast;
}

void WatchProgress(std::vector<std::pair<int32_t, int32_t>>* points) {
    progressWatch.points = points;
}
