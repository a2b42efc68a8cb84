// One compressed entry decoded twice from the same bytes, once with the decoders' fast paths
// and once on their exact paths alone: the two must write the same bytes, end in the same
// stop, and show every percentage at the same count of compressed bytes taken (and of output
// blocks filled). The low three bits of the first byte pick the method (0: shrunk, 1-4: reduced
// with factor 1-4, 5-7: imploded), its bits 3 and 4 the implode flags 2 and 4; the next two bytes
// give uncompressedSize (little-endian, up to 65535); the rest is the compressed data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "extractor/decode/entry_io.h"
#include "extractor/stops.h"
#include "extractor/test_hooks.h"
#include "extractor_harness.h"
#include "harness.h"

namespace {

struct Decoding {
    EntryOutcome outcome = EntryOutcome::notDecoded;
    int stopCode = 0;
    std::string stopMessage;
    std::string written;
    int32_t outputCount = 0;
    std::vector<std::pair<int32_t, int32_t>> percentages;
};

Decoding Decode(bool fast, uint16_t method, uint16_t flags, int32_t uncompressedSize,
                const uint8_t* data, size_t size) {
    Decoding decoding;
    BeginExtractorInput();
    UseFastPaths(fast);
    WatchProgress(&decoding.percentages);
    decoding.outcome = ExtractOneEntry(method, flags, uncompressedSize, data, size);
    if (decoding.outcome == EntryOutcome::programEnded) {
        decoding.stopCode = LastStopCode();
        decoding.stopMessage = std::string(extractorStatus.stopMessage.View());
    }
    decoding.written = ReadWorkFile("OUT.BIN");
    decoding.outputCount = outputWriter.outputCount;
    WatchProgress(nullptr);
    EndFuzzInput();
    return decoding;
}

}  // namespace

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
    Decoding fast = Decode(true, method, flags, uncompressedSize, data + 3, size - 3);
    Decoding exact = Decode(false, method, flags, uncompressedSize, data + 3, size - 3);
    FuzzCheck(fast.outcome == exact.outcome, "the fast and the exact path end differently");
    FuzzCheck(fast.stopCode == exact.stopCode && fast.stopMessage == exact.stopMessage,
              "the fast and the exact path stop differently");
    FuzzCheck(fast.written == exact.written, "the fast and the exact path write different bytes");
    FuzzCheck(fast.outcome == EntryOutcome::programEnded || fast.outputCount == exact.outputCount,
              "the fast and the exact path give different counts");
    FuzzCheck(fast.percentages == exact.percentages,
              "the fast and the exact path show percentages at different points");
    return 0;
}
