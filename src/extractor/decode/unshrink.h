// Unshrink: method 1, LZW with codes from 9 bits that widen on 256,1 and a dictionary that
// 256,2 thins by freeing every code without a child. Codes 0..255 are single bytes, 256 is
// the control code, 257..8191 are handed out from a free list, lowest freed code first.
#pragma once

#include <cstdint>

#include "shared/mem_block.h"

// Codes 0..8191, one array per node field: 2 + 1 + 2 bytes per code fill the 40960-byte
// block exactly, where an array of structs would be padded to 6 bytes a node.
struct UnshrinkNodes {
    int16_t* parentCode = nullptr;   // -1 while free; always -1 for 0..256
    uint8_t* codeByte = nullptr;     // the last byte of the code's string
    uint16_t* childCount = nullptr;  // how many codes have this code as parentCode
};

struct UnshrinkTables {
    MemBlock nodeBlock = nullptr;   // 40960 bytes
    MemBlock freeBlock = nullptr;   // 15870 bytes: positions 257..8191
    MemBlock stackBlock = nullptr;  // 16384 bytes
    UnshrinkNodes nodes;
    uint16_t* freeList = nullptr;     // freeList[p - 257] is the code at position p
    uint16_t nextFree = 257;          // position of the next code handed out; 8192: none
    uint16_t* decodeStack = nullptr;  // 8192 entries
    uint16_t stackTop = 0;            // entries held
};
extern UnshrinkTables unshrinkTables;

bool AllocUnshrinkTables();  // false at the first block refused; the rest is not asked for
void FreeUnshrinkTables();   // passes over blocks never obtained
// Decodes the current entry to the end of its data. A code above 8191, a walk that meets a
// free code, a width beyond 16 or a string longer than the stack stop the program.
void Unshrink();
void UnshrinkAddCode(int16_t parent, uint8_t byte);
void UnshrinkPartialClear();
