// Unimplode: method 6, literals and copies over a 4096- or 8192-byte window, with lengths,
// the high bits of distances and, with three trees, literals coded by Shannon-Fano trees
// sent at the start of the data.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "extractor/decode/bit_stream.h"
#include "shared/archive_records.h"
#include "shared/mem_block.h"

// A link is -1 (empty), a symbol (at or below the tree's limit), or the number of another
// node of the same tree (above the limit, at most the root).
struct TreeNode {
    int16_t zeroChild = -1;  // followed on a 0 bit
    int16_t oneChild = -1;   // followed on a 1 bit
};
static_assert(sizeof(TreeNode) == 4);

// A decoding tree in a block of (root + 1) nodes. Internal nodes are handed out from the root
// downwards; numbers at or below the limit stand for symbols, so the limit + 1 nodes above
// it, the root included, are all the room there is.
struct ShannonFanoTree {
    MemBlock block = nullptr;  // (root + 1) x 4 bytes, every byte FFh when obtained
    TreeNode* nodes = nullptr;
    int16_t root = 0;      // 511 for literals, 127 for lengths and distances
    int16_t limit = 0;     // (root + 1) / 2 - 1: the highest symbol
    int16_t nextNode = 0;  // the next internal node handed out; root - 1 first
};

// One symbol's working record while a tree is built; its code is worked out from the sorted
// entries as it is inserted.
struct TreeEntry {
    uint8_t bitLength = 0;  // 1..16
    uint8_t symbol = 0;     // numbered in the order of the description
};

struct UnimplodeTables {
    ShannonFanoTree literalTree{nullptr, nullptr, 511, 255, 510};  // only with three trees
    ShannonFanoTree lengthTree{nullptr, nullptr, 127, 63, 126};
    ShannonFanoTree distanceTree{nullptr, nullptr, 127, 63, 126};
    MemBlock entryBlock = nullptr;  // 1024 bytes, room for 256 entries of 4 bytes
    TreeEntry* treeEntries = nullptr;
    uint8_t entryCount = 0;  // entries of the tree being read; wraps from 255 to 0
    uint8_t treeCount = 2;   // 3 with flag bit 2 (a literal tree)
    uint8_t minMatch = 2;    // the shortest copy: treeCount, unless another reading says
    // A reading that may be followed by another (with the other minMatch) ends quietly at a
    // bad code instead of stopping the program; readingFailed then tells that its bytes are
    // wrong.
    bool badCodeEndsReading = false;
    bool readingFailed = false;
};
extern UnimplodeTables unimplodeTables;

// The lookups of the fast path, one for each tree of the entry, made from the trees once they
// are read and kept outside the arena: indexed by the next lookupBits bits of the stream (the
// first bit read in bit 0), an entry holds the symbol whose code those bits begin with,
// shifted up by 5, and the length of that code. Codes longer than lookupBits and bits that
// lead to an empty link have the entry 0: their element takes the exact path, which walks the
// tree bit by bit and meets a bad code as ever.
constexpr uint32_t lookupBits = 10;
struct SymbolLookup {
    std::array<uint16_t, 1u << lookupBits> entries{};
};
struct UnimplodeLookup {
    SymbolLookup literal, length, distance;
};
extern UnimplodeLookup unimplodeLookup;

// The raw low bits of a distance: 7 with the 8K dictionary, else 6; its high bits are a
// symbol 0..63 of the distance tree.
constexpr uint32_t distanceHighBits = 6;
// The distance less 1 from its low bits and the high bits' symbol, in the window's size.
constexpr uint32_t DistanceMask(uint32_t lowBits) {
    return (1u << (lowBits + distanceHighBits)) - 1;
}
static_assert(DistanceMask(7) == 0x1FFF && DistanceMask(6) == 0x0FFF);

// The shortest copy of the first implode writers, taken from the dictionary size (3 with the
// 8K dictionary of flag bit 1, else 2); every later writer takes it from the tree count.
constexpr uint8_t DictionaryMinMatch(uint16_t flags) {
    return (flags & flagImplodeLargeWindow) != 0 ? 3 : 2;
}

// windowSize from flag bit 1, treeCount and minMatch from flag bit 2; requests every block
// (trees filled with FFh) even after a refusal, and on any refusal releases them all and
// returns false.
bool AllocUnimplodeTables();
void FreeUnimplodeTables();  // passes over blocks never obtained
// One reading of the current entry (Unimplode, in imploded_readings.h, makes one or more):
// the trees first, then literals and copies while outputCount is below uncompressedSize, and
// until the data end: a field they cannot give whole ends the entry (a copy whose length was
// read is completed). A tree description that collides, needs more nodes than its tree has,
// or describes more symbols than it holds, and (unless badCodeEndsReading) a code that
// reaches an empty link, print their message and stop the program.
void UnimplodeReading();
// Prepares the current entry for a decoding from its first bit: every tree empty, the given
// minMatch, and whether a bad code ends the reading quietly instead of stopping the program.
void StartUnimplodeReading(uint8_t minMatch, bool badCodeEndsReading);

// The tree descriptions of the entry, in the order literal (with three trees), length,
// distance; every tree must be empty. False when the data end inside them.
bool ReadTrees();

// A code that reached an empty link: the fatal stop; when a bad code ends the reading, the
// reading is marked failed and -1 ends it at once, where the stop would have come, so that
// the output holds what it would hold at the stop.
int16_t MeetBadCode();
// A line break and "Bad Shannon-Fano code encountered in file!" through FatalError.
[[noreturn]] void StopAtBadCode();

// The next symbol coded by `tree`, one bit at a time, the first bit deciding at the root;
// -1 when the data end first or a bad code ends the reading.
inline int16_t DecodeSymbol(BitCursor& bits, const ShannonFanoTree& tree) {
    const TreeNode* nodes = tree.nodes;
    const int16_t limit = tree.limit;
    int16_t node = tree.root;
    while (node > limit) {
        // Both links in one load, the bit choosing the half: a choice by branch would be
        // mispredicted on every other bit. zeroChild is the low half (little-endian).
        uint32_t links;
        std::memcpy(&links, &nodes[node], sizeof links);
        int16_t bit = bits.ReadOne();
        if (bit < 0) [[unlikely]] {
            return -1;
        }
        int16_t link =
            static_cast<int16_t>(static_cast<uint16_t>(links >> (static_cast<uint32_t>(bit) * 16)));
        if (link == -1) [[unlikely]] {
            bits.Store();
            return MeetBadCode();
        }
        node = link;
    }
    return node;
}

// The same over the program's bit stream.
inline int16_t DecodeSymbol(const ShannonFanoTree& tree) {
    BitCursor bits = BitCursor::Load();
    int16_t symbol = DecodeSymbol(bits, tree);
    bits.Store();
    return symbol;
}
