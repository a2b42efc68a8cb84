// The copies an imploding writer can make at each position of a file: hash chains over the
// last 8192 bytes for copies of 4 bytes and more, the nearest earlier occurrence of the
// position's three bytes for copies of exactly 3, and of its two bytes within 4096 bytes for
// the shortest copy of the small window.
#pragma once

#include <array>
#include <cstdint>

#include "shared/mem_block.h"

constexpr uint16_t implodeLargeWindow = 8192;  // the farthest copy of either variant
constexpr uint16_t implodeSmallWindow = 4096;
constexpr uint16_t implodeLongestCopy = 321;  // 3 + 63 + 255: no copy is longer
// A copy this long is taken as soon as it is found: what the chains could still offer, or a
// parse could gain around it, is not worth the time it would cost.
constexpr uint16_t implodeNiceLength = 20;
constexpr uint8_t implodeChainLimitMax = 16;  // the most chain candidates a search looks at

constexpr uint16_t matchBufferSize = 32768;  // the file's bytes around the position
constexpr uint16_t matchHashBits = 14;
constexpr uint16_t matchHashSize = 1u << matchHashBits;

// A copy the position can make: `length` bytes from `distance` back.
struct MatchCandidate {
    uint16_t length = 0;    // 3..321
    uint16_t distance = 0;  // 1..8192
};

// Positions are counted from the file's first byte. The tables hold them as 16-bit values
// relative to positionBase, 0 for none; every 32768 bytes the base moves on and values that
// would fall to 0 or below, long out of reach, become none.
struct MatchFinder {
    MemBlock buffer = nullptr;       // 32768 bytes: the file from bufferStart to bufferEnd
    MemBlock headBlock = nullptr;    // 32768 bytes: 16384 chain heads
    MemBlock chainBlock = nullptr;   // 16384 bytes: 8192 links
    MemBlock tripleBlock = nullptr;  // 32768 bytes: 16384 entries
    MemBlock pairBlock = nullptr;    // 32768 bytes: 16384 entries
    uint16_t* heads = nullptr;       // per hash of 4 bytes: the newest position
    uint16_t* chain = nullptr;       // per position mod 8192: the previous one of its hash
    uint16_t* triples = nullptr;     // per hash of 3 bytes: the newest position
    uint16_t* pairs = nullptr;       // per hash of 2 bytes: the newest position
    int32_t bufferStart = 0;         // the position of buffer[0]
    int32_t bufferEnd = 0;           // the position after the last byte held
    int32_t positionBase = -1;       // a table value v stands for position positionBase + v
    bool inputEnded = false;         // bufferEnd is the end of the file
    uint8_t chainLimit = 8;          // candidates of a chain looked at, nearest first: 1..16

    // What the last FindMatches found: copies of rising length and rising distance, each
    // the nearest that is that long (of those looked at), and the nearest copy of the two
    // bytes.
    std::array<MatchCandidate, implodeChainLimitMax + 1> found{};  // + the 3-byte copy
    uint8_t foundCount = 0;
    uint16_t pairDistance = 0;  // 1..4096, or 0 for none
    uint16_t lengthLimit = 0;   // no copy at the position can be longer: 321 or the bytes left
};
extern MatchFinder matchFinder;

// Requests the five blocks; false when any was refused (those obtained are kept).
bool AllocMatchFinderTables();
void FreeMatchFinderTables();  // passes over blocks never obtained
// Empties the tables for a file that starts at position 0, to be searched with chainLimit.
void ResetMatchFinder(uint8_t chainLimit);

// Takes as many of the count bytes as there is room for after bufferEnd, first moving the
// bytes from `keepFrom` on to the start of the buffer when it is full; returns how many.
// Needs keepFrom to lie at most 32768 - 1024 bytes before bufferEnd.
uint32_t AppendMatchInput(const uint8_t* bytes, uint32_t count, int32_t keepFrom);

// The copies at `position` into found and pairDistance, then the position into the tables.
// Positions go in one after the other from 0, each through FindMatches or InsertPosition;
// unless the input has ended, position + 321 must be held. The result does not depend on
// which earlier positions were searched.
void FindMatches(int32_t position);
void InsertPosition(int32_t position);

inline uint8_t FileByte(int32_t position) {
    return matchFinder.buffer[position - matchFinder.bufferStart];
}
