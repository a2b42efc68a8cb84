// Shrunk data (method 1) as the check decodes them: a plain reader of the code stream stated
// in shared/shrink_codes.h, with tables of its own in the host's memory, strict to what
// zekpak's compressor writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "creator/check/check_stream.h"

// The dictionary of the codes read so far. Every code 257..8191 is in use (parentCode set) or
// on the free list from nextFree on, never both.
struct CheckUnshrinkTables {
    std::vector<int16_t> parentCode;     // -1 while not in use; always -1 for 0..255
    std::vector<uint8_t> lastByte;       // the last byte of the code's string
    std::vector<uint16_t> stringLength;  // of the code's string, once it is in use: 1..7936
    std::vector<uint16_t> childCount;    // how many codes have this one as parentCode
    std::vector<uint16_t> freeCodes;     // the codes not in use, in the order they are handed out
    uint32_t freeCount = 0;              // how many of freeCodes hold a code
    uint32_t nextFree = 0;               // the next of them handed out
};
extern CheckUnshrinkTables checkUnshrinkTables;

// Decodes the data of `bits` into checkedOutput, stopping once it gives more than `size` bytes.
// False, with `why` set, when the data are not a stream of codes as zekpak writes it: a code
// not defined, 256 followed by anything but 1 or 2, codes wider than 13 bits, a byte left after
// the last code.
bool CheckShrunkData(CheckedBits& bits, uint32_t size, std::string& why);
