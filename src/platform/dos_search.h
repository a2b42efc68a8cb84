// The directory search of DOS (find first, find next) over host directories, with 8.3 names
// in the code page's bytes. Every host entry has one 8.3 name: its own name in the code page,
// upper-cased by the code page's case, when that is a valid DOS name not taken by an entry
// earlier in byte order, otherwise an alias BASE~N.EXT (a name that the code page cannot spell
// always has one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint8_t attrReadOnly = 0x01;
constexpr uint8_t attrHidden = 0x02;
constexpr uint8_t attrSystem = 0x04;
constexpr uint8_t attrDirectory = 0x10;
constexpr uint8_t attrArchive = 0x20;

struct FoundEntry {
    uint8_t attribute = 0;
    uint16_t time = 0;  // DOS packed
    uint16_t date = 0;  // DOS packed
    int32_t size = 0;   // 2^31 - 1 for a file of 2 GiB or more
    std::string name;   // the 8.3 name, at most 12 characters
};

struct SearchRec {
    FoundEntry found;                 // the entry just reported
    std::vector<FoundEntry> matches;  // what the search found, sorted by 8.3 name
    size_t nextMatch = 0;
};

// 0 with `search.found` filled, or 2 (nothing matches), 3 (the directory part does not
// lead to a directory), 18 (no more entries).
uint16_t FindFirst(std::string_view pattern, uint8_t attributeMask, SearchRec& search);
uint16_t FindNext(SearchRec& search);
