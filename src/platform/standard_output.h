// Standard output as plain bytes: the one place that writes there. The console sends its
// dialogue through it; the records for scripts go through it with no cursor, no line as it
// stands on a screen, nothing held back.
#pragma once

#include <string_view>

// Writes every byte: 0, or the host's error of the write that failed (ENOSPC for one that
// placed nothing).
int WriteAllToStandardOutput(std::string_view bytes);
// Says on standard error that standard output failed with `error`, and ends the program:
// 101 for a full disk, else DOS's code for the failure.
[[noreturn]] void StopOnStandardOutputFailure(int error);
// Writes every byte, or stops as StopOnStandardOutputFailure does.
void WriteStandardOutput(std::string_view bytes);
