// The Voravi dictionary: a tree of strings in which each node is a code whose string is its
// parent's string and one byte more. Codes 0..255 are the roots (single bytes), 256 is the
// stream's control code and never a node, 257..8191 are handed out and freed by partial clears,
// by the rules of shared/shrink_codes.h that unzek's Unshrink keeps in step.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "shared/mem_block.h"
#include "shared/shrink_codes.h"

constexpr uint16_t voraviCodeCount = shrinkCodeCount;
constexpr uint16_t voraviFirstFree = shrinkFirstFreeCode;  // the lowest code handed out

// Codes 0..8191, one array per node field: 2 + 1 + 2 bytes per code fill the 40960-byte
// dictionary block exactly. The tree is held by its parent links alone: the children of a node
// are the codes whose parentCode it is, and their list order is the order they were added. That
// order tells only between children with the same byte, which the index keeps apart (below);
// a partial clear needs no list, since a leaf is a code in use whose childCount is 0.
struct VoraviNodes {
    int16_t* parentCode = nullptr;   // -1 while not in use; always -1 for the roots 0..255
    uint8_t* suffixByte = nullptr;   // the byte this node appends to its parent's string
    uint16_t* childCount = nullptr;  // how many codes have this code as parentCode
};

// The index finds the first child in list order of a node with a byte: for each such pair
// (parent, byte) in use, one slot holds that child, by open addressing with linear probing. At
// most 7935 of the 65536 slots are taken, so a probe always meets an empty slot. A child added
// to a list that has a child with its byte already (only the entry added right after a partial
// clear can be one) is hidden: it stays out of the slots, on the list of hidden codes in the
// order they were added, until a clear frees the children before it.
constexpr uint32_t voraviIndexSize = 65536;

// Every code 257..8191 is either in use or in freeCodes from nextFreeIndex on, never both; a
// partial clear called before the table is full leaves the codes never handed out in neither.
// The index holds every code in use but the hidden ones.
struct VoraviTables {
    MemBlock dictionary = nullptr;      // 40960 bytes: the three node arrays
    MemBlock freeCodesBlock = nullptr;  // 15870 bytes: positions 257..8191
    VoraviNodes nodes;
    uint16_t* freeCodes = nullptr;             // freeCodes[p - 257] is the code at position p
    uint16_t nextFreeIndex = voraviFirstFree;  // position of the next code; 8192: none left
    bool tableFull = false;                    // no code left to hand out
    std::array<int16_t, voraviIndexSize> indexSlots{};    // a code, or -1 for an empty slot
    std::array<uint16_t, voraviCodeCount> hiddenCodes{};  // oldest first
    uint16_t hiddenCount = 0;
};
extern VoraviTables voraviTables;

// Both blocks are asked for; when either is refused, HaltWithError. Once per run.
void AllocVoraviTables();
void FreeVoraviTables();
// No code in use (every parentCode -1, every childCount 0), the roots with their byte, nothing
// indexed or hidden, the free list 257..8191 in order.
void ResetDictionary();

// The first child in list order of parent with that byte, or -1.
int16_t FindChild(int16_t parent, uint8_t byte);
// The next free code, if any is left, goes to the string of parent and byte, at the end of
// parent's list; tableFull once none is left.
void AddEntry(int16_t parent, uint8_t byte);
// Frees exactly the codes 257..8191 in use that are leaves when it begins, however deep the
// tree: a node that loses its last child in the same clear stays. The freed codes stand in
// ascending order from nextFreeIndex to 8191, the lowest handed out first.
void PartialClear();
// The steps of PartialClear. PruneLeaves takes the count leaves listed off the tree: each off
// its parent's count, its parent link cut. RebuildIndex makes the index anew from the count
// codes listed, which must be every code in use but the hidden ones; then each hidden code that
// is now the first on its list with its byte takes its slot.
void PruneLeaves(const uint16_t* leaves, uint32_t count);
void RebuildIndex(const uint16_t* codes, uint32_t count);

// The slot of the index that holds parent's first child with that byte, or the empty slot where
// such a child would go. Defined inline below, for the compressor's loop over the input.
inline uint32_t IndexSlot(int16_t parent, uint8_t byte);
// AddEntry for a caller that has just been given slot by IndexSlot(parent, byte).
inline void AddEntryInSlot(int16_t parent, uint8_t byte, uint32_t slot);

// Where the probe for (parent, byte) starts: both spread by a multiplication of their own, so
// that the byte's part is ready before the parent is known.
inline uint32_t IndexHome(int16_t parent, uint8_t byte) {
    uint32_t spread = uint32_t{static_cast<uint16_t>(parent)} * 0x9E3779B1u + byte * 0x85EBCA77u;
    return spread >> 16;
}

inline uint32_t IndexSlot(int16_t parent, uint8_t byte) {
    const VoraviTables& tables = voraviTables;
    uint32_t slot = IndexHome(parent, byte);
    for (;;) {
        int16_t code = tables.indexSlots[slot];
        if (code == -1 ||
            (tables.nodes.parentCode[code] == parent && tables.nodes.suffixByte[code] == byte)) {
            return slot;
        }
        slot = (slot + 1) & (voraviIndexSize - 1);
    }
}

inline void AddEntryInSlot(int16_t parent, uint8_t byte, uint32_t slot) {
    VoraviTables& tables = voraviTables;
    VoraviNodes& nodes = tables.nodes;
    assert(slot == IndexSlot(parent, byte));
    if (tables.nextFreeIndex < voraviCodeCount) {
        uint16_t code = tables.freeCodes[tables.nextFreeIndex - voraviFirstFree];
        ++tables.nextFreeIndex;
        nodes.parentCode[code] = parent;
        nodes.suffixByte[code] = byte;
        nodes.childCount[code] = 0;
        ++nodes.childCount[parent];
        if (tables.indexSlots[slot] == -1) {
            tables.indexSlots[slot] = static_cast<int16_t>(code);
        } else {
            tables.hiddenCodes[tables.hiddenCount++] = code;  // an older child has the byte
        }
    }
    if (tables.nextFreeIndex >= voraviCodeCount) {
        tables.tableFull = true;
    }
}
