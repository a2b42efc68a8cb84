// Arbitrary bytes as the compressed data of one shrunk entry, extracted as the walk
// extracts a selected entry. Unshrink reads no size: the data end the entry, and the
// harness's file size limit bounds what a stream of long strings can write.
#include <cstddef>
#include <cstdint>

#include "extractor_harness.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginExtractorInput();
    ExtractOneEntry(/*method=*/1, /*flags=*/0, /*uncompressedSize=*/0, data, size);
    EndFuzzInput();
    return 0;
}
