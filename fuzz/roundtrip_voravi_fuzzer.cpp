// Arbitrary bytes through zekpak's Voravi compressor into an archive file, and the code
// stream back through unzek's Unshrink as the walk extracts a selected entry: the bytes and
// their CRC-32 must come back exactly, and neither side may stop the program. The stream is
// made as the archive writer makes it, through VoraviBytes in runs whose sizes the input
// gives, and must equal, byte for byte, the one VoraviByte makes of one byte at a time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "creator_harness.h"
#include "extractor/decode/entry_io.h"
#include "extractor_harness.h"
#include "harness.h"
#include "shared/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginExtractorInput();
    std::string stream = VoraviStream("RUNS.ZEK", data, size, /*inRuns=*/true);
    FuzzCheck(stream == VoraviStream("BYTES.ZEK", data, size, /*inRuns=*/false),
              "VoraviBytes in runs writes the stream of VoraviByte");
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc = Crc32Update(data[i], crc);
    }
    EntryOutcome outcome =
        ExtractOneEntry(/*method=*/1, /*flags=*/0, static_cast<int32_t>(size),
                        reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    FuzzCheck(outcome == EntryOutcome::decoded, "Unshrink decodes every stream of Voravi");
    std::string decoded = ReadWorkFile("OUT.BIN");
    FuzzCheck(decoded == std::string(reinterpret_cast<const char*>(data), size),
              "Unshrink gives back the bytes that were compressed");
    FuzzCheck(outputWriter.runningCrc == ~crc, "the CRC-32 of the decoded bytes is the input's");
    EndFuzzInput();
    return 0;
}
