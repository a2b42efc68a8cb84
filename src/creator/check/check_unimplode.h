// Imploded data (method 6) as the check decodes them: a plain reader of the two variants that
// zekpak writes, the 4 KiB window with two Shannon-Fano trees (flags 0) and the 8 KiB window
// with three (flags 6), over trees of its own in the host's memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "creator/check/check_stream.h"

// A tree as a reader builds it from a description: internal nodes from 0 (the root), each
// with two links, a link being -1 (empty), an internal node (0 up), or a symbol s as -2 - s.
struct CheckTree {
    std::vector<int32_t> links;  // node n's links at 2n (bit 0) and 2n + 1 (bit 1)
    // The symbols of the codes of at most checkFastBits bits, by the next checkFastBits bits
    // of the data (the first in bit 0): symbol << 5 | bit length, 0 where the bits begin no
    // such code. The links decide the rest.
    std::vector<uint16_t> fast;
};
constexpr uint32_t checkFastBits = 10;
constexpr uint32_t checkFastMask = (1u << checkFastBits) - 1u;

struct CheckUnimplodeTables {
    CheckTree literals;  // only with three trees
    CheckTree lengths;
    CheckTree distances;
};
extern CheckUnimplodeTables checkUnimplodeTables;

// Decodes the data of `bits`, imploded with these flags (0 or 6), into checkedOutput until it holds
// `size` bytes. False, with `why` set, when the data are not what zekpak writes: a tree
// description that is not of every symbol or that no reader could build, a code no tree has,
// a copy from before the first byte or past `size`, data that end early or go on after.
bool CheckImplodedData(CheckedBits& bits, uint16_t flags, uint32_t size, std::string& why);
