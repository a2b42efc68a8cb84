// What unzek's fuzz targets share: every extractor state struct reset for each input, one
// entry extracted as the walk extracts a selected entry, and the check that a normal end
// leaves only the two I/O buffers held.
#pragma once

#include <cstddef>
#include <cstdint>

// BeginFuzzInput, then every extractor state back to its state before first use.
void BeginExtractorInput();
enum class EntryOutcome {
    programEnded,  // a fatal stop: on corrupt data a correct outcome
    notDecoded,    // a normal return without an output file: the method's tables were refused
    decoded,       // a normal return with OUT.BIN written
};

// The bytes become the archive ENTRY.ZEK holding nothing but one entry's compressed data;
// currentEntry is filled as ReadLocalHeader fills it (name OUT.BIN, CRC-32 0), the I/O
// buffers are allocated and the archive opened, and ProcessSelectedEntry runs. A normal
// return must leave only the I/O buffers held.
EntryOutcome ExtractOneEntry(uint16_t method, uint16_t flags, int32_t uncompressedSize,
                             const uint8_t* data, size_t size);
// Every table block is released when an entry or the walk ends normally; aborts otherwise.
void CheckOnlyIoBuffersHeld();
