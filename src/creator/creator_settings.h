// What the command line asks of zekpak: the archive's name, the filespecs, and whether files
// are imploded too. Filled once by the driver; the file list, the archive output and the
// writer read them.
#pragma once

#include <array>
#include <cstdint>

#include "shared/text255.h"

struct CreatorSettings {
    Text255 archiveName;                  // upper-cased, ".ZEK" added when it holds no "."
    std::array<Text255, 20> fileSpecs{};  // as typed; fileSpecs[0] is the first
    uint16_t fileSpecCount = 0;           // 1..20 once parsed
    bool typedFileSpecs = false;          // the filespecs are the user's, not the "*.*" for none
    bool implode = false;  // --implode: each file imploded, shrunk or stored, the smallest
};
extern CreatorSettings creatorSettings;
