// The zekpak program: banner, command line with the overwrite question, the per-file loop
// with its "Processing " lines, and the order in which it all runs.
#pragma once

#include <cstdint>

// 0 at the normal end, 1 when a listed file was skipped or left out for another of its name;
// see the operations for the rest.
[[noreturn]] int RunZekpak(int argc, const char* const* argv);
[[noreturn]] void ShowCreatorUsage();  // exit code 255
void WriteCreatorUsage();              // the usage text alone
// The options before the archive's name (--help and --version answer and end the program;
// an unknown one ends it with exit code 10); returns the number of the archive's word.
uint16_t ParseCreatorOptions();
// Fills creatorSettings from the archive's word on, asks before an existing archive is
// replaced and builds the file list. Returns only on success; the usage text, a filespec
// longer than 255 characters and "Program aborted!" end the program.
void ParseArguments(uint16_t archiveWord);
// The archive from the list: one entry per file that opens, then the central directory.
// An empty list ends the program with "There are no files to shrink!" and creates nothing.
void ProcessFileList();
