// One imploded entry from arbitrary bytes. The low two bits of the first byte pick the flags
// 0, 2 (8K window), 4 (three trees) or 6, its high bits may leave too little memory for the
// tables (LimitTableMemory); the next two bytes give uncompressedSize (their low 14 bits,
// little-endian: up to 16383 bytes, twice the larger window); the rest is the compressed data.
// Data that end early end the entry: nothing is written that they did not produce.
#include <cstddef>
#include <cstdint>

#include "extractor/decode/bit_stream.h"
#include "extractor/decode/entry_io.h"
#include "extractor/extract_entry.h"
#include "extractor_harness.h"
#include "harness.h"

namespace {

// Unimplode stops after the literal or copy that reaches uncompressedSize; the longest copy
// is minMatch 3 + 63 + 255 bytes.
constexpr int32_t longestStep = 321;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    uint16_t flags = static_cast<uint16_t>((data[0] & 3) << 1);
    int32_t uncompressedSize = data[1] | (data[2] & 0x3F) << 8;
    BeginExtractorInput();
    LimitTableMemory(data[0]);
    if (ExtractOneEntry(/*method=*/6, flags, uncompressedSize, data + 3, size - 3) ==
        EntryOutcome::decoded) {
        int32_t written = outputWriter.outputCount;
        FuzzCheck(written < uncompressedSize + longestStep,
                  "Unimplode went on more than one step after uncompressedSize");
        FuzzCheck(written >= uncompressedSize || bitStream.lastFetched == -1,
                  "Unimplode stopped before uncompressedSize while its data went on");
    }
    EndFuzzInput();
    return 0;
}
