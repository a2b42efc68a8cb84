// The zekpak program: banner, command line with the overwrite question, the per-file loop
// with its "Processing " lines, the fatal report and the exit codes.
#pragma once

#include <array>
#include <cstdint>

#include "shared/text255.h"

struct CreatorSettings {
    Text255 archiveName;                  // upper-cased, ".ZEK" added when it holds no "."
    std::array<Text255, 20> fileSpecs{};  // as typed; fileSpecs[0] is the first
    uint16_t fileSpecCount = 0;           // 1..20 once parsed
};
extern CreatorSettings creatorSettings;

// What the exit code reports at a normal end.
struct CreatorStatus {
    bool fileSkipped = false;  // a listed file could not be opened: the archive lacks it
    bool nameShared = false;   // a later find took the name of another file, which is left out
};
extern CreatorStatus creatorStatus;

// 0 at the normal end, 1 when a listed file was skipped or left out for another of its name;
// see the operations for the rest.
[[noreturn]] int RunZekpak(int argc, const char* const* argv);
[[noreturn]] void ShowCreatorUsage();  // exit code 255
void WriteCreatorUsage();              // the usage text alone
// Two blank lines, "Voravi.Exe", "   Error: " and the message (a CR LF in it starts a new
// line), "   Program halted", two blank lines; exit code 128, nothing released.
[[noreturn]] void HaltWithError(const Text255& message);
// Fills creatorSettings, asks before an existing archive is replaced and builds the file
// list. Returns only on success; the usage text and "Program aborted!" end the program.
void ParseArguments();
// The archive from the list: one entry per file that opens, then the central directory.
// An empty list ends the program with "There are no files to shrink!" and creates nothing.
void ProcessFileList();
