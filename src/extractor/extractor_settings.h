// What the command line asks of unzek: the archive, the output path and the filespecs.
// Filled once by the driver; the walk and each entry read them.
#pragma once

#include <array>
#include <cstdint>

#include "shared/text255.h"

struct ExtractorSettings {
    Text255 archiveName;                  // upper-cased, ".ZEK" added when it holds no "."
    Text255 outputPath;                   // empty (the current directory) or ending in one "\"
    std::array<Text255, 20> fileSpecs{};  // as typed, less a trailing "\"
    uint16_t fileSpecCount = 0;           // 1..20 once parsed
};
extern ExtractorSettings extractorSettings;
