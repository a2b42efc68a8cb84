// The zekpak program: banner, command line with the overwrite question, the per-file loop
// with its "Processing " lines, and the order in which it all runs.
#pragma once

// 0 at the normal end, 1 when a listed file was skipped or left out for another of its name;
// see the operations for the rest.
[[noreturn]] int RunZekpak(int argc, const char* const* argv);
[[noreturn]] void ShowCreatorUsage();  // exit code 255
void WriteCreatorUsage();              // the usage text alone
// Fills creatorSettings, asks before an existing archive is replaced and builds the file
// list. Returns only on success; the usage text and "Program aborted!" end the program.
void ParseArguments();
// The archive from the list: one entry per file that opens, then the central directory.
// An empty list ends the program with "There are no files to shrink!" and creates nothing.
void ProcessFileList();
