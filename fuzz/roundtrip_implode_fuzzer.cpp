// Arbitrary bytes imploded by zekpak's encoder into an archive file, and the data back
// through unzek's Unimplode as the walk extracts a selected entry: the bytes and their CRC-32
// must come back exactly, and neither side may stop the program. The first input byte picks
// the variant (bit 0), the parse of the writing pass (bit 1 the optimal one, with bit 4 after
// a refining pass of its own, else bit 4 the lazy one, else the greedy one), how many times the
// rest is repeated (bits 2-3: 1, 3, 20 or 70, so that long inputs move the finder's buffer, rebase
// its tables and are counted in samples) and the size of the runs the counting pass is fed in (bits
// 4-7); the writing pass is fed in blocks of 10240 bytes, as the archive writer reads a file. A
// greedy writing pass of a file counted whole must give exactly the size the counting pass counted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "creator/archive_output.h"
#include "creator/creator_settings.h"
#include "creator/implode/implode_encoder.h"
#include "creator/test_hooks.h"
#include "extractor/decode/entry_io.h"
#include "extractor/extract_entry.h"
#include "extractor_harness.h"
#include "harness.h"
#include "platform/program_end.h"
#include "shared/crc32.h"

namespace {

void Feed(const std::string& bytes, size_t run) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); at += run) {
        ImplodeBytes(data + at, std::min(run, bytes.size() - at));
    }
}

ImplodeParse ParseOf(uint8_t choice) {
    if ((choice & 2) != 0) {
        return ImplodeParse::optimal;
    }
    return (choice & 16) != 0 ? ImplodeParse::lazy : ImplodeParse::greedy;
}

// The imploded data of `input` in the archive `name`, the size the counting pass counted and
// whether it counted the whole input; the buffers and tables are given back.
std::string Implode(const char* name, const std::string& input, uint8_t choice,
                    uint64_t& countedSize, bool& countedWhole) {
    ResetCreatorState();
    uint16_t flags = (choice & 1) != 0 ? 0x0006 : 0x0000;
    ImplodeParse parse = ParseOf(choice);
    try {
        creatorSettings.archiveName = name;
        AllocCreatorBuffers();
        AllocImplodeTables();
        CreateArchiveFile();
        ForceImplode(flags, parse);
        StartImplodeCounting();
        Feed(input, 1 + static_cast<size_t>(choice >> 4) * 613u);
        EndImplodeCounting();
        countedSize = implodeEncoder.estimatedSize;
        countedWhole = implodeEncoder.countedWhole;
        if (parse == ImplodeParse::optimal && (choice & 16) != 0) {
            StartImplodeRefining();
            Feed(input, creatorBufferSize);
            EndImplodeRefining();
        }
        StartImplodeWriting(parse);
        Feed(input, creatorBufferSize);
        EndImplodeWriting();
        CloseArchiveFile();
        FreeImplodeTables();
        FreeCreatorBuffers();
    } catch (const ProgramEnded&) {
        FuzzCheck(false, "the encoder stopped the program");
    }
    return ReadWorkFile(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    BeginExtractorInput();
    uint8_t choice = data[0];
    const size_t repeats[] = {1, 3, 20, 70};
    std::string once(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string input;
    // Not past 1 MiB, far below the harness's limit on written files.
    for (size_t i = 0; i < repeats[(choice >> 2) & 3] && input.size() + once.size() <= 1u << 20;
         ++i) {
        input += once;
    }
    uint64_t countedSize = 0;
    bool countedWhole = false;
    std::string stream = Implode("IMPLODE.ZEK", input, choice, countedSize, countedWhole);
    if (ParseOf(choice) == ImplodeParse::greedy && countedWhole) {
        FuzzCheck(stream.size() == countedSize, "the greedy parse writes the size it counted");
    }
    uint32_t crc =
        Crc32UpdateBlock(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 0xFFFFFFFFu);
    uint16_t flags = (choice & 1) != 0 ? 0x0006 : 0x0000;
    EntryOutcome outcome =
        ExtractOneEntry(/*method=*/6, flags, static_cast<int32_t>(input.size()),
                        reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    FuzzCheck(outcome == EntryOutcome::decoded, "Unimplode decodes every imploded stream");
    FuzzCheck(ReadWorkFile("OUT.BIN") == input, "Unimplode gives back the bytes imploded");
    FuzzCheck(outputWriter.runningCrc == ~crc, "the CRC-32 of the decoded bytes is the input's");
    EndFuzzInput();
    return 0;
}
