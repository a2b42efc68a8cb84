// One reduced entry from arbitrary bytes. The low two bits of the first byte pick the
// compression factor 1..4 (method 2..5), its high bits may leave too little memory for the
// tables (LimitTableMemory); the next two bytes give uncompressedSize (their low 14 bits,
// little-endian: up to 16383 bytes, four times the window); the rest is the compressed data.
// Data that end early end the entry: nothing is written that they did not produce.
#include <cstddef>
#include <cstdint>

#include "extractor/decode/bit_stream.h"
#include "extractor/decode/entry_io.h"
#include "extractor/extract_entry.h"
#include "extractor_harness.h"
#include "harness.h"

namespace {

// Unreduce stops after the pass that reaches uncompressedSize; one pass writes one byte, or
// one copy of at most 385 bytes (factor 1: length value 127 + 255, plus 3).
constexpr int32_t longestPass = 385;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    uint16_t method = static_cast<uint16_t>(2 + (data[0] & 3));
    int32_t uncompressedSize = data[1] | (data[2] & 0x3F) << 8;
    BeginExtractorInput();
    LimitTableMemory(data[0]);
    if (ExtractOneEntry(method, /*flags=*/0, uncompressedSize, data + 3, size - 3) ==
        EntryOutcome::decoded) {
        int32_t written = outputWriter.outputCount;
        FuzzCheck(written < uncompressedSize + longestPass,
                  "Unreduce went on more than one pass after uncompressedSize");
        FuzzCheck(written >= uncompressedSize || bitStream.lastFetched == -1,
                  "Unreduce stopped before uncompressedSize while its data went on");
    }
    EndFuzzInput();
    return 0;
}
