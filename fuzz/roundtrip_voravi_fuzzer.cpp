// Arbitrary bytes through zekpak's Voravi compressor into an archive file, and the code
// stream back through unzek's Unshrink as the walk extracts a selected entry: the bytes and
// their CRC-32 must come back exactly, and neither side may stop the program. The stream is
// made as the archive writer makes it, through VoraviBytes in runs whose sizes the input
// gives, and must equal, byte for byte, the one VoraviByte makes of one byte at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "creator/archive_output.h"
#include "creator/archive_writer.h"
#include "creator/creator_driver.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/stops.h"
#include "creator/test_hooks.h"
#include "creator/voravi.h"
#include "extractor/decode/entry_io.h"
#include "extractor/extract_entry.h"
#include "extractor_harness.h"
#include "harness.h"
#include "platform/program_end.h"
#include "shared/crc32.h"

namespace {

std::string ReadWorkFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size of the n-th run, from the input read backwards from its last byte: a byte below
// 128 is a run of that many bytes (none included), any other one of up to 8192, so that runs
// both end inside one code and span many archive buffers. An empty run is never followed by
// another one, so that the runs always reach the end.
size_t RunSize(const uint8_t* data, size_t size, size_t n) {
    uint8_t b = data[size - 1 - n % size];
    return b < 128 ? b : size_t{b - 127u} * 64u;
}

// The compressor's stream for data in the archive `name`, its buffers and tables given back:
// through VoraviBytes in runs, or one VoraviByte a byte.
std::string Compress(const char* name, const uint8_t* data, size_t size, bool inRuns) {
    ResetCreatorState();
    try {
        creatorSettings.archiveName = name;
        AllocCreatorBuffers();
        AllocVoraviTables();
        CreateArchiveFile();
        ResetDictionary();
        voraviState.firstByte = true;
        if (inRuns) {
            size_t at = 0;
            size_t run = 1;
            for (size_t n = 0; at < size; ++n) {
                run =
                    std::min(size - at, std::max<size_t>(RunSize(data, size, n), run == 0 ? 1 : 0));
                VoraviBytes(data + at, run);
                at += run;
            }
        } else {
            for (size_t i = 0; i < size; ++i) {
                VoraviByte(data[i]);
            }
        }
        VoraviByte(-1);
        CloseArchiveFile();
        FreeVoraviTables();
        FreeCreatorBuffers();
    } catch (const ProgramEnded&) {
        FuzzCheck(false, "the compressor stopped the program");
    }
    return ReadWorkFile(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginExtractorInput();
    std::string stream = Compress("RUNS.ZEK", data, size, /*inRuns=*/true);
    FuzzCheck(stream == Compress("BYTES.ZEK", data, size, /*inRuns=*/false),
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
