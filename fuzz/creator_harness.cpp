// The Voravi stream for fuzz targets and tests.
#include "creator_harness.h"

#include <algorithm>

#include "creator/archive_output.h"
#include "creator/creator_settings.h"
#include "creator/shrink/voravi.h"
#include "creator/test_hooks.h"
#include "harness.h"
#include "platform/program_end.h"

namespace {

// The size of the n-th run, from the input read backwards from its last byte: a byte below
// 128 is a run of that many bytes (none included), any other one of up to 8192, so that runs
// both end inside one code and span many archive buffers. An empty run is never followed by
// another one, so that the runs always reach the end.
size_t RunSize(const uint8_t* data, size_t size, size_t n) {
    uint8_t b = data[size - 1 - n % size];
    return b < 128 ? b : size_t{b - 127u} * 64u;
}

}  // namespace

std::string VoraviStream(const char* name, const uint8_t* data, size_t size, bool inRuns) {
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
