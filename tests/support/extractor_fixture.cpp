// The extractor test fixture.
#include "support/extractor_fixture.h"

#include "extractor/archive_reader.h"
#include "extractor/decode/bit_stream.h"
#include "extractor/decode/entry_io.h"
#include "extractor/extract_entry.h"
#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "extractor/test_hooks.h"
#include "extractor/unzek_driver.h"
#include "platform/dos_files.h"
#include "platform/test_hooks.h"

ExtractorTest::ExtractorTest() : chdir_(dir.Path()) {}

ExtractorTest::~ExtractorTest() {
    ResetDosMachine();
}

void ExtractorTest::StartEntry(const EntryStart& start) {
    ResetDosMachine();
    ResetExtractorState();
    dir.Write("ENTRY.ZEK", start.data);
    extractorSettings.archiveName = "ENTRY.ZEK";
    AllocateIoBuffers();
    OpenArchive();
    currentEntry.method = start.method;
    currentEntry.flags = start.flags;
    currentEntry.compressedSize = static_cast<int32_t>(start.data.size());
    currentEntry.uncompressedSize = start.uncompressedSize;
    currentEntry.crc32 = start.crc32;
    currentEntry.entryName = "OUT.BIN";
    entryCounters.entryPath = "OUT.BIN";
    // Created in place, so that a test sees the output file under its name while it is
    // written; the program writes it under a temporary name until the entry ends.
    ASSERT_EQ(CreateFile(entryCounters.entryPath, outputWriter.outputFile), 0);
    ResetOutput();
    StartEntryData();
    RestartBitStream();
}

std::string ExtractorTest::Output() {
    FlushOutputBuffer();
    return dir.Read("OUT.BIN");
}
