// Arbitrary bytes as a whole archive, walked by unzek as a run with no arguments but the
// archive's name does it: filespec *.*, output into the working directory (the harness's
// temp folder), every overwrite question answered with Enter, which declines.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "extractor/archive_walk.h"
#include "extractor/unzek_driver.h"
#include "extractor_harness.h"
#include "harness.h"
#include "platform/program_end.h"

namespace {

// Bytes that reduced and imploded entries may ask for in all: their decoders write until
// uncompressedSize, whatever the data hold.
constexpr int64_t maxAnnouncedBytes = 4 << 20;
// A decoded entry's data may run this far past the end of the input. Each byte there costs
// a read of the archive file, and a stored entry writes every one of them.
constexpr int64_t maxBytesPastEnd = 4096;

uint32_t Little(const uint8_t* data, size_t size, size_t at, unsigned bytes) {
    uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        // Past the end of the archive the reader hands out FFh.
        uint32_t byte = at + i < size ? data[at + i] : 0xFFu;
        value |= byte << (8 * i);
    }
    return value;
}

// Follows the local headers as the walk does, each behind the previous entry's data, and
// says whether the work they announce stays small.
bool AnnouncesLittleWork(const uint8_t* data, size_t size) {
    int64_t announced = 0;
    int64_t at = 0;
    while (at < static_cast<int64_t>(size)) {
        size_t header = static_cast<size_t>(at);
        if (Little(data, size, header, 4) != 0x04034B50u) {
            break;  // the central directory, the end record or a damaged header
        }
        uint32_t flags = Little(data, size, header + 6, 2);
        uint32_t method = Little(data, size, header + 8, 2);
        uint32_t compressedSize = Little(data, size, header + 18, 4);
        int32_t uncompressedSize = static_cast<int32_t>(Little(data, size, header + 22, 4));
        uint32_t nameLength = Little(data, size, header + 26, 2);
        uint32_t extraLength = Little(data, size, header + 28, 2);
        if (compressedSize > INT32_MAX || nameLength > 255 || extraLength > 255) {
            break;  // the walk stops there
        }
        int64_t dataEnd = at + 30 + nameLength + extraLength + compressedSize;
        bool decoded = method <= 6 && (flags & 1) == 0;
        if (decoded && dataEnd > static_cast<int64_t>(size) + maxBytesPastEnd) {
            return false;
        }
        if (decoded && method >= 2 && uncompressedSize > 0) {
            announced += uncompressedSize;
        }
        at = dataEnd;
    }
    return announced <= maxAnnouncedBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!AnnouncesLittleWork(data, size)) {
        return -1;  // not added to the corpus
    }
    BeginExtractorInput();
    WriteWorkFile("FUZZ.ZEK", data, size);
    bool returned = false;
    try {
        ExtractorSettings& settings = extractorSettings;
        settings.archiveName = "FUZZ.ZEK";
        settings.fileSpecs[0] = "*.*";
        settings.fileSpecCount = 1;
        AllocateIoBuffers();
        WalkArchive();
        returned = true;
    } catch (const ProgramEnded&) {
        // A fatal stop on corrupt data is a correct outcome; only a crash is a finding.
    }
    if (returned) {
        CheckOnlyIoBuffersHeld();
    }
    EndFuzzInput();
    return 0;
}
