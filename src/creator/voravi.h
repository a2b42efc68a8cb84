// The Voravi compressor: LZW over a dictionary tree of first-child and next-sibling links,
// codes of 9 to 13 bits written low bit first, 256,1 to widen and 256,2 to free every leaf.
// Codes 0..255 are the roots (single bytes), 256 the control code, 257..8191 strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shared/mem_block.h"

constexpr uint16_t voraviCodeCount = 8192;
constexpr uint16_t voraviFirstFree = 257;
constexpr uint16_t voraviControlCode = 256;
constexpr uint8_t voraviMaxWidth = 13;

// Codes 0..8191, one array per node field: 2 + 2 + 1 bytes per code fill the 40960-byte
// dictionary block exactly. A node's parent is implicit: the node whose child list holds it.
struct VoraviNodes {
    int16_t* firstChild = nullptr;   // first node whose string extends this one, or -1
    int16_t* nextSibling = nullptr;  // next node on the same child list, or -1
    uint8_t* suffixByte = nullptr;   // the byte this node appends to its parent's string
};

// A root's child list, mirrored in list order so that a lookup scans one run of bytes:
// bytes[i] is the suffixByte of the list's i-th node and codes[i] its code, for i below the
// root's rootListCount, which is the list's length up to 160, or 161 when the list goes on
// past the mirror; a lookup then walks on by the links from the last node mirrored.
constexpr uint16_t voraviRootMirrorSize = 160;
constexpr uint16_t voraviRootListLonger = voraviRootMirrorSize + 1;
struct VoraviRootList {
    std::array<uint8_t, voraviRootMirrorSize> bytes{};
    std::array<int16_t, voraviRootMirrorSize> codes{};
};

// The first children of every other node's list, mirrored the same way in one 16-byte
// record per node, for i below nodeListCount, which is the list's length up to 4, or 5 when
// the list goes on past the fourth child. The counts stand apart so that a reset writes
// them alone and a record's memory is touched only once its node has a child.
constexpr uint8_t voraviNodeMirrorSize = 4;
constexpr uint8_t voraviNodeListLonger = voraviNodeMirrorSize + 1;
struct alignas(16) VoraviNodeList {
    std::array<uint8_t, voraviNodeMirrorSize> bytes{};
    std::array<int16_t, voraviNodeMirrorSize> codes{};
};

// Every code 257..8191 is either on exactly one child list (in use) or in freeCodes from
// nextFreeIndex on, never both. lastChild and the mirrors follow the lists exactly: AddEntry
// appends to them and PartialClear rebuilds them.
struct VoraviTables {
    MemBlock dictionary = nullptr;      // 40960 bytes: the three node arrays
    MemBlock freeCodesBlock = nullptr;  // 15870 bytes: positions 257..8191
    VoraviNodes nodes;
    uint16_t* freeCodes = nullptr;          // freeCodes[p - 257] is the code at position p
    std::array<uint8_t, 1024> freedBits{};  // bit code mod 8 of byte code div 8: freed
    // The last node of each child list; meaningful only while the list is not empty.
    std::array<int16_t, voraviCodeCount> lastChild{};
    std::array<uint16_t, 256> rootListCount{};
    std::array<VoraviRootList, 256> rootLists{};
    std::array<uint8_t, voraviCodeCount> nodeListCount{};
    std::array<VoraviNodeList, voraviCodeCount> nodeLists{};
};
extern VoraviTables voraviTables;

struct VoraviState {
    int16_t prefixCode = 0;                    // the code of the string matched so far
    uint8_t codeWidth = 9;                     // bits of every code written now, 9..13
    uint16_t maxCode = 511;                    // largest code that fits codeWidth bits
    uint8_t bitBuffer = 0;                     // the output byte being filled, from bit 0 up
    uint8_t bitCount = 0;                      // bits already in bitBuffer, 0..7
    bool firstByte = true;                     // set by the caller before each file's first byte
    bool tableFull = false;                    // no code left to hand out
    uint16_t nextFreeIndex = voraviFirstFree;  // position of the next code; 8192: none left
};
extern VoraviState voraviState;

// Both blocks are asked for; when either is refused, HaltWithError. Once per run.
void AllocVoraviTables();
void FreeVoraviTables();
// Every node without links, roots with their byte, the free list 257..8191 in order.
void ResetDictionary();
// One byte 0..255 of the current file, or -1 for its end: the end writes the pending code
// and the last partial byte and flushes the archive buffer (nothing for an empty file).
void VoraviByte(int16_t value);
// The same as VoraviByte for each of the count bytes, in order, with the dictionary lookup
// of the bytes that extend the current string inlined into one loop.
void VoraviBytes(const uint8_t* bytes, size_t count);

// The steps of VoraviByte, open to tests.
void PutCode(int16_t code);  // codeWidth bits low bit first; -1 writes the partial byte
int16_t FindChild(int16_t parent, uint8_t byte);  // the first child with that byte, or -1
void AddEntry(int16_t parent, uint8_t byte);      // the next free code, at the list's end
// Frees exactly the nodes that are leaves when it begins: they are marked first, then
// unlinked from every list in one pass over the nodes, so no walk goes down the tree and
// a chain of 7935 levels costs no more than a wide tree.
void PartialClear();
// The step of PartialClear that unlinks the leaves marked in freedBits; `parents` marks the
// nodes above 256 that have children.
void PruneLeaves(const std::array<uint8_t, 1024>& parents);
