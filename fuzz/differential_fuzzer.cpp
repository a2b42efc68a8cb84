// One compressed entry decoded twice from the same bytes, once with the decoders' fast paths
// and once on their exact paths alone: the two must write the same bytes, end in the same
// stop, and show every percentage at the same count of compressed bytes taken (and of output
// blocks filled). The low three bits of the first byte pick the method (0: shrunk, 1-4: reduced
// with factor 1-4, 5-7: imploded), its bits 3 and 4 the implode flags 2 and 4; the next two bytes
// give uncompressedSize (little-endian, up to 65535); the rest is the compressed data.
#include <cstddef>
#include <cstdint>

#include "extractor_harness.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    uint32_t pick = data[0] & 7u;
    uint16_t method = pick == 0   ? uint16_t{1}
                      : pick <= 4 ? static_cast<uint16_t>(1 + pick)
                                  : uint16_t{6};
    uint16_t flags = method == 6 ? static_cast<uint16_t>((data[0] >> 2) & 6) : uint16_t{0};
    int32_t uncompressedSize = data[1] | data[2] << 8;
    EntryDecoding fast = DecodeEntry(true, method, flags, uncompressedSize, data + 3, size - 3);
    EntryDecoding exact = DecodeEntry(false, method, flags, uncompressedSize, data + 3, size - 3);
    const char* difference = FastAndExactDiffer(fast, exact);
    FuzzCheck(difference == nullptr, difference == nullptr ? "" : difference);
    return 0;
}
