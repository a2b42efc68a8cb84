// What the command line asks of unzek: the archive, the output path, the filespecs, and what
// to do with the entries. Filled once by the driver; the walk and each entry read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/text255.h"

enum class ExtractorMode : uint8_t {
    extract,  // the entries into the output path
    list,     // a line for each entry, nothing read but the headers
    test,     // each entry decoded and checked, nothing written
};

struct ExtractorSettings {
    // As typed, whole, with ".ZEK" added when it holds no "."; shown upper-cased.
    std::string archiveName;
    std::string outputPath;  // as typed, whole: empty (the current directory) or ending in one "\"
    std::array<Text255, 20> fileSpecs{};  // as typed, less a trailing "\"
    uint16_t fileSpecCount = 0;           // 1..20 once parsed
    ExtractorMode mode = ExtractorMode::extract;
    bool makeFolders = false;  // entries with folders go into them, made as needed
    // Where the walk would stop at damage, it searches on for the next local header.
    bool salvage = false;
    std::string charset;  // --charset: the code page of names and the comment; empty: 437
    // No filespec was typed and the mode takes every entry, folders included, instead of
    // the "*.*" of the current folder.
    bool everyEntry = false;
    uint16_t typedFileSpecs = 0;            // of fileSpecs, those the user typed
    std::vector<std::string> droppedSpecs;  // typed after the twentieth: not used
};
extern ExtractorSettings extractorSettings;

// Which typed filespecs selected an entry, for the diagnostic of those that selected none.
struct FileSpecUse {
    std::array<bool, 20> selected{};
};
extern FileSpecUse fileSpecUse;
