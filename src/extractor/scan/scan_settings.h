// What a scan of collections is asked: the paths to search, the form of its records, and how
// many archives it takes at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScanSettings {
    bool scan = false;  // --scan: the words after the options are the paths
    bool json = false;  // JSON Lines on standard output, a line for each entry and archive
    uint16_t jobs = 0;  // archives at once; 0: one for each processor the process may use
    std::vector<std::string> paths;  // host paths as typed: archives and folders
};
extern ScanSettings scanSettings;

// For tests alone, never set by anything of the program: a worker that is about to decode an
// entry of this name ends as a crash ends it, so that a test can see a worker's fault reported.
struct ScanFaults {
    std::string crashAtEntry;  // empty: none
};
extern ScanFaults scanFaults;
