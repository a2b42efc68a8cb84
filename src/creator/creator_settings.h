// What the command line asks of zekpak: the archive's name, the filespecs, and the options
// (imploding, folders below, a set of archives of a size, the read-back). Filled once by the
// driver; the file list, the archive output and the writer read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shared/text255.h"

struct CreatorSettings {
    // As typed, whole, with ".ZEK" added when it holds no "."; shown upper-cased.
    std::string archiveName;
    std::array<Text255, 20> fileSpecs{};  // as typed; fileSpecs[0] is the first
    uint16_t fileSpecCount = 0;           // 1..20 once parsed
    bool typedFileSpecs = false;          // the filespecs are the user's, not the "*.*" for none
    bool implode = false;   // --implode: each file imploded, shrunk or stored, the smallest
    bool recurse = false;   // --recurse: the filespecs match in every folder below their own
    int32_t splitSize = 0;  // --split: no archive of the set larger; 0: one archive, any size
    bool verify = true;     // each archive read back and decoded before it takes its name
    std::string charset;    // --charset: the code page of the names; empty: 437
};
extern CreatorSettings creatorSettings;

// The archive's path on the host: archiveName as typed when something of that name stands
// there (found as typed, then regardless of case, then as an alias), so that it is the one
// replaced; otherwise its folders as typed and its name upper-cased by the code page's case, as
// DOS names a new file.
std::string ArchivePath();
// The same for another archive name, typed as archiveName is (one of a split set).
std::string ArchivePathOf(const std::string& typed);
