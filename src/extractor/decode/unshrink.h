// Unshrink: method 1, LZW with codes from 9 bits that widen on 256,1 and a dictionary that
// 256,2 thins by freeing every code without a child. The rules of the stream, which zekpak's
// compressor writes, are stated in shared/shrink_codes.h.
#pragma once

#include <array>
#include <cstdint>

#include "shared/mem_block.h"

// Codes 0..8191, one array per node field: 2 + 1 + 2 bytes per code fill the 40960-byte
// block exactly, where an array of structs would be padded to 6 bytes a node.
struct UnshrinkNodes {
    int16_t* parentCode = nullptr;   // -1 while free; always -1 for 0..256
    uint8_t* codeByte = nullptr;     // the last byte of the code's string
    uint16_t* childCount = nullptr;  // how many codes have this code as parentCode
};

// Every code 257..8191 is either free (parentCode -1) or has a string, and the codes from
// position nextFree of the free list on are the free ones that are handed out next.
struct UnshrinkTables {
    MemBlock nodeBlock = nullptr;  // 40960 bytes
    MemBlock freeBlock = nullptr;  // 15870 bytes: positions 257..8191
    // 16384 bytes (8192 entries of 2 bytes): a string is built backwards in it as bytes, from
    // its end down, and a partial clear lists in it, as 16-bit codes, the codes it frees.
    MemBlock stackBlock = nullptr;
    UnshrinkNodes nodes;
    uint16_t* freeList = nullptr;   // freeList[p - 257] is the code at position p
    uint16_t nextFree = 257;        // position of the next code handed out; 8192: none
    uint16_t* clearList = nullptr;  // stackBlock as the codes a partial clear frees
};
extern UnshrinkTables unshrinkTables;

// Where each code's string last stood in the output, for the fast path alone: a string still
// in the history of the output area is one move of memory there, instead of a walk of its
// parent links. A code's length is 0 while its string is not known so: a free code, or one
// defined below a code that was free at the time (its string then follows whatever that code
// becomes). Kept from entry to entry, outside the tables, so that a new entry clears only the
// lengths the last one used.
constexpr std::array<uint16_t, 8192> unshrinkSingleByteLengths = [] {
    std::array<uint16_t, 8192> lengths{};
    for (uint32_t code = 0; code < 256; ++code) {
        lengths[code] = 1;
    }
    return lengths;
}();
struct UnshrinkStringPlaces {
    std::array<uint32_t, 8192> lastPos{};  // the entry's byte number of the string's first byte
    std::array<uint16_t, 8192> length = unshrinkSingleByteLengths;  // 0: unknown
    uint16_t highest = 256;  // no code above it has a length: the rest to clear next entry
};
extern UnshrinkStringPlaces unshrinkStringPlaces;

bool AllocUnshrinkTables();  // false at the first block refused; the rest is not asked for
void FreeUnshrinkTables();   // passes over blocks never obtained
// Decodes the current entry to the end of its data. A code above 8191, a walk that meets a
// free code, a width beyond 16 or a string longer than the stack stop the program.
void Unshrink();
void UnshrinkAddCode(int16_t parent, uint8_t byte);
void UnshrinkPartialClear();
