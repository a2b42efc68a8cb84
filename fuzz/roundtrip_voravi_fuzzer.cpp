// Arbitrary bytes through zekpak's Voravi compressor into an archive file, and the code
// stream back through unzek's Unshrink as the walk extracts a selected entry: the bytes and
// their CRC-32 must come back exactly, and neither side may stop the program.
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
#include "extractor/entry_io.h"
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

// The compressor's stream for data in PACKED.ZEK, its buffers and tables given back.
void Compress(const uint8_t* data, size_t size) {
    ResetCreatorState();
    try {
        creatorSettings.archiveName = "PACKED.ZEK";
        AllocCreatorBuffers();
        AllocVoraviTables();
        CreateArchiveFile();
        ResetDictionary();
        voraviState.firstByte = true;
        for (size_t i = 0; i < size; ++i) {
            VoraviByte(data[i]);
        }
        VoraviByte(-1);
        CloseArchiveFile();
        FreeVoraviTables();
        FreeCreatorBuffers();
    } catch (const ProgramEnded&) {
        FuzzCheck(false, "the compressor stopped the program");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginExtractorInput();
    Compress(data, size);
    std::string stream = ReadWorkFile("PACKED.ZEK");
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
