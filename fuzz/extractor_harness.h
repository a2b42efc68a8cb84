// What unzek's fuzz targets share: every extractor state struct reset for each input, one
// entry extracted as the walk extracts a selected entry, and the check that a normal end
// leaves only the two I/O buffers held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
// The exit code of the last ExtractOneEntry that ended in a stop.
int LastStopCode();
// With bit 7 of `selector` set the arena keeps room for the I/O buffers and 27 paragraphs
// for each unit of bits 2..6 (0..837 paragraphs, less than the tables of Unreduce or of
// Unimplode need), so that each of their blocks in turn is refused; otherwise the arena
// stays whole. Call before ExtractOneEntry.
void LimitTableMemory(uint8_t selector);
// Every table block is released when an entry or the walk ends normally; aborts otherwise.
// The arena has its full size again afterwards.
void CheckOnlyIoBuffersHeld();

// What can be seen of one entry that ExtractOneEntry decoded from a fresh state: how it ended
// and with which stop, the bytes written and their count, and for each percentage shown the
// count of compressed bytes still to come and of bytes given to the output.
struct EntryDecoding {
    EntryOutcome outcome = EntryOutcome::notDecoded;
    int stopCode = 0;
    std::string stopMessage;
    std::string written;
    int32_t outputCount = 0;
    std::vector<std::pair<int32_t, int32_t>> percentages;
};
// The entry decoded by ExtractOneEntry with the decoders' fast paths on or off, between
// BeginExtractorInput and EndFuzzInput.
EntryDecoding DecodeEntry(bool fast, uint16_t method, uint16_t flags, int32_t uncompressedSize,
                          const uint8_t* data, size_t size);
// The first way in which a decoding on the fast paths differs from one on the exact paths
// alone, or nullptr when they agree in all that can be seen: the same end, the same stop, the
// same bytes and count, every percentage at the same point.
const char* FastAndExactDiffer(const EntryDecoding& fast, const EntryDecoding& exact);
