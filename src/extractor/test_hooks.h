// For tests and fuzz harnesses only: nothing of the program reaches this.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Every program-wide record of unzek back to its state before first use. A fatal stop
// releases nothing, so a harness that goes on after one resets this and the DOS machine.
void ResetExtractorState();

// The decoders' fast paths on or off: off, every entry takes the exact paths alone.
void UseFastPaths(bool fast);
// Each percentage shown from now on is noted in `points` (nullptr: none is).
void WatchProgress(std::vector<std::pair<int32_t, int32_t>>* points);
// A scan's worker that is about to decode an entry named `entryName` from now on ends as a
// crash ends it (by SIGABRT), so that a test sees how the scan reports it; empty: none does.
void CrashScanWorkerAt(const std::string& entryName);
