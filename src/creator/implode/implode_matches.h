// The copies an imploding writer can make at each position of a file, from the 8192 bytes
// before it: the newest earlier position with the same four bytes, with the same three bytes
// and, within 4096 bytes, with the same two bytes give the near and short copies; chains of the
// earlier positions that share a hash of their first six bytes, nearest first, give the long
// ones. The searches run once per position of a file, so they are defined here, inline, on a
// copy of the finder's state that the stores into the tables cannot reach.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "shared/mem_block.h"

constexpr uint16_t implodeLargeWindow = 8192;  // the farthest copy of either variant
constexpr uint16_t implodeSmallWindow = 4096;
constexpr uint16_t implodeLongestCopy = 321;  // 3 + 63 + 255: no copy is longer
// A copy this long is taken as soon as it is found: what the chains could still offer, or a
// parse could gain around it, is not worth the time it would cost.
constexpr uint16_t implodeNiceLength = 64;
constexpr uint8_t implodeChainLimitMax = 8;  // the most chain candidates a search looks at
// The chains hold positions by a hash of this many bytes: a copy they give is at least that
// long but for a clash of hashes, and the few candidates a search can afford are the ones
// worth comparing.
constexpr uint8_t chainHashedBytes = 6;

constexpr uint16_t matchBufferSize = 32768;  // the file's bytes around the position
constexpr uint16_t matchHashBits = 14;
constexpr uint16_t matchHashSize = 1u << matchHashBits;
constexpr uint16_t matchChainSize = implodeLargeWindow;  // one link per position of the window
static_assert((matchChainSize & (matchChainSize - 1)) == 0);
constexpr int32_t matchRebaseStep = 32768;  // how far the base moves at a time

// A copy the position can make: `length` bytes from `distance` back.
struct MatchCandidate {
    uint16_t length = 0;    // 3..321
    uint16_t distance = 0;  // 1..8192
};

// What a search found: copies of rising length and rising distance, each the nearest that is
// that long (of those looked at), and the nearest copy of the two bytes.
struct MatchesFound {
    std::array<MatchCandidate, implodeChainLimitMax + 2> found{};  // + the 4- and 3-byte ones
    uint8_t foundCount = 0;
    uint16_t pairDistance = 0;  // 1..4096, or 0 for none
    uint16_t lengthLimit = 0;   // no copy at the position can be longer: 321 or the bytes left
};

// Positions are counted from the file's first byte. The tables hold them as 16-bit values
// relative to positionBase, 0 for none; the base lies 32768 to 65535 bytes before the newest
// position in the tables, so that none is always out of reach, and every 32768 bytes it
// moves on, values that would fall to 0 or below, long out of reach, becoming none.
struct MatchFinder {
    MemBlock buffer = nullptr;       // 32768 bytes: the file from bufferStart to bufferEnd
    MemBlock headBlock = nullptr;    // 32768 bytes: 16384 chain heads
    MemBlock chainBlock = nullptr;   // 16384 bytes: 8192 links
    MemBlock quadBlock = nullptr;    // 32768 bytes: 16384 entries
    MemBlock tripleBlock = nullptr;  // 32768 bytes: 16384 entries
    MemBlock pairBlock = nullptr;    // 32768 bytes: 16384 entries
    uint16_t* heads = nullptr;       // per hash of 6 bytes: the newest position
    uint16_t* chain = nullptr;       // per position mod 8192: the previous one of its hash
    uint16_t* quads = nullptr;       // per hash of 4 bytes: the newest position
    uint16_t* triples = nullptr;     // per hash of 3 bytes: the newest position
    uint16_t* pairs = nullptr;       // per hash of 2 bytes: the newest position
    int32_t bufferStart = 0;         // the position of buffer[0]
    int32_t bufferEnd = 0;           // the position after the last byte held
    int32_t positionBase = -32769;   // a table value v stands for position positionBase + v
    bool inputEnded = false;         // bufferEnd is the end of the file
    uint8_t chainLimit = 4;          // candidates of a chain looked at, nearest first: 1..8
    bool keepPairs = false;          // the table of two bytes is kept (the small window's parse)
    MatchesFound last;               // of the last FindMatches
};
extern MatchFinder matchFinder;

// Requests the six blocks; false when any was refused (those obtained are kept).
bool AllocMatchFinderTables();
void FreeMatchFinderTables();  // passes over blocks never obtained
// Empties the tables for a file that starts at position 0, to be searched with chainLimit,
// keeping the table of two bytes or not.
void ResetMatchFinder(uint8_t chainLimit, bool keepPairs);

// Takes as many of the count bytes as there is room for after bufferEnd, first moving the
// bytes from `keepFrom` on to the start of the buffer when it is full; returns how many.
// Needs keepFrom to lie at most 32768 - 1024 bytes before bufferEnd.
uint32_t AppendMatchInput(const uint8_t* bytes, uint32_t count, int32_t keepFrom);

// The finder's state while a parse runs through positions: taken from matchFinder by
// StartMatchScan and given back by EndMatchScan, with no bytes appended in between.
struct MatchScan {
    const uint8_t* buffer;
    int32_t bufferStart;
    int32_t bufferEnd;
    uint16_t* heads;
    uint16_t* chain;
    uint16_t* quads;
    uint16_t* triples;
    uint16_t* pairs;
    int32_t positionBase;
    uint8_t chainLimit;
    bool keepPairs;
    bool inputEnded;
};
inline MatchScan StartMatchScan() {
    const MatchFinder& finder = matchFinder;
    return {finder.buffer,       finder.bufferStart, finder.bufferEnd, finder.heads,
            finder.chain,        finder.quads,       finder.triples,   finder.pairs,
            finder.positionBase, finder.chainLimit,  finder.keepPairs, finder.inputEnded};
}
inline void EndMatchScan(const MatchScan& scan) {
    matchFinder.positionBase = scan.positionBase;
}

// Positions go in one after the other from 0: each through FindMatches or InsertPosition, or
// else each through NearestCopy or InsertNearPosition or none of them. Unless the input has
// ended, position + 321 must be held.

// The copies at `position` into `found`, then the position into the tables; pairsKept says
// what keepPairs does. Where every position goes into the tables the result does not depend
// on which earlier positions were searched.
template <bool pairsKept>
inline void FindMatches(MatchScan& scan, int32_t position, MatchesFound& found);
inline void InsertPosition(MatchScan& scan, int32_t position);
// The same on matchFinder itself, the result into matchFinder.last.
void FindMatches(int32_t position);
void InsertPosition(int32_t position);

// The quick search of a counting pass that keeps only the tables of four and three bytes:
// the copy of the newest earlier position with the same four bytes, as far as it goes, or
// else of the newest with the same three bytes; length 0 for none. The position goes into
// those two tables, as it does through InsertNearPosition.
inline MatchCandidate NearestCopy(MatchScan& scan, int32_t position);
inline void InsertNearPosition(MatchScan& scan, int32_t position);

inline uint8_t FileByte(const MatchScan& scan, int32_t position) {
    return scan.buffer[position - scan.bufferStart];
}
inline uint8_t FileByte(int32_t position) {
    return matchFinder.buffer[position - matchFinder.bufferStart];
}

// Empty tables, with a base for positions from `position` on: for a parse that passes over
// a stretch of the file and goes on beyond what the tables can reach.
void RestartMatchTables(MatchScan& scan, int32_t position);

// ---------------------------------------------------------------------------------------------
// The searches, inline: what follows serves only them.

// Every value of the tables 32768 lower, for a base 32768 further on (pairs may be null).
void RebaseMatchTables(uint16_t* heads, uint16_t* chain, uint16_t* quads, uint16_t* triples,
                       uint16_t* pairs);

// The hash of the first 2, 3, 4 or 6 of the eight bytes at a position read as one number
// (little-endian: the first byte lowest): those bytes are moved to the top, and the top bits
// of their product with an odd constant taken.
template <uint8_t byteCount>
inline uint16_t MatchHash(uint64_t bytes) {
    constexpr uint64_t factor = 0x9E3779B97F4A7C15u;
    return static_cast<uint16_t>(((bytes << (64 - 8 * byteCount)) * factor) >>
                                 (64 - matchHashBits));
}

// The eight bytes at `here` as one number, with 0 for those at or past `left`.
inline uint64_t EightBytesAt(const uint8_t* here, int32_t left) {
    uint64_t value = 0;
    if (left >= 8) [[likely]] {
        std::memcpy(&value, here, sizeof value);
        return value;
    }
    for (int32_t i = 0; i < left; ++i) {
        value |= uint64_t{here[i]} << (8 * i);
    }
    return value;
}

inline uint32_t FourBytesAt(const uint8_t* here) {
    uint32_t value = 0;
    std::memcpy(&value, here, sizeof value);
    return value;
}

// How many of the first `limit` bytes at `here` and `there` agree, counting from `from`, which
// are known to; eight at a time.
inline uint16_t MatchLength(const uint8_t* here, const uint8_t* there, uint16_t from,
                            uint16_t limit) {
    uint16_t length = from;
    while (length + 8 <= limit) {
        uint64_t a = 0;
        uint64_t b = 0;
        std::memcpy(&a, here + length, sizeof a);
        std::memcpy(&b, there + length, sizeof b);
        if (a != b) {
            // Little-endian: the first byte that differs is the lowest set byte of a ^ b.
            return static_cast<uint16_t>(length + __builtin_ctzll(a ^ b) / 8);
        }
        length = static_cast<uint16_t>(length + 8);
    }
    while (length < limit && here[length] == there[length]) {
        ++length;
    }
    return length;
}

// The position's value in the tables, after a new base where the old one no longer reaches.
inline uint16_t MatchTableValue(MatchScan& scan, int32_t position) {
    if (position - scan.positionBase > UINT16_MAX) [[unlikely]] {
        RebaseMatchTables(scan.heads, scan.chain, scan.quads, scan.triples,
                          scan.keepPairs ? scan.pairs : nullptr);
        scan.positionBase += matchRebaseStep;
    }
    return static_cast<uint16_t>(position - scan.positionBase);
}

// How far back the newest position a table holds lies: beyond the window for none, as the
// base lies at least 32768 before every position searched.
inline int32_t MatchTableDistance(const MatchScan& scan, const uint16_t* table, uint16_t hash,
                                  int32_t position) {
    return position - (scan.positionBase + table[hash]);
}

// The hashes of a position's bytes, each into its table; that of the two bytes is taken
// where their table is kept.
struct MatchHashes {
    uint16_t triple;
    uint16_t quad;
    uint16_t chain;
};

inline MatchHashes HashesOf(uint64_t bytes) {
    return {MatchHash<3>(bytes), MatchHash<4>(bytes), MatchHash<chainHashedBytes>(bytes)};
}

// Into the tables of four and three bytes, as far as the bytes held allow.
inline void InsertNear(const MatchScan& scan, uint16_t value, const MatchHashes& hashes,
                       int32_t left) {
    if (left >= 4) [[likely]] {
        scan.quads[hashes.quad] = value;
        scan.triples[hashes.triple] = value;
    } else if (left == 3) {
        scan.triples[hashes.triple] = value;
    }
}

// Into every table kept, as far as the bytes held allow.
template <bool pairsKept>
inline void InsertAll(MatchScan& scan, int32_t position, uint64_t bytes, const MatchHashes& hashes,
                      int32_t left) {
    uint16_t value = MatchTableValue(scan, position);
    InsertNear(scan, value, hashes, left);
    if (pairsKept && left >= 2) {
        scan.pairs[MatchHash<2>(bytes)] = value;
    }
    if (left >= chainHashedBytes) [[likely]] {
        scan.chain[static_cast<uint32_t>(position) & (matchChainSize - 1)] =
            scan.heads[hashes.chain];
        scan.heads[hashes.chain] = value;
    }
}

inline void InsertPosition(MatchScan& scan, int32_t position) {
    int32_t left = scan.bufferEnd - position;
    uint64_t bytes = EightBytesAt(scan.buffer + (position - scan.bufferStart), left);
    if (scan.keepPairs) {
        InsertAll<true>(scan, position, bytes, HashesOf(bytes), left);
    } else {
        InsertAll<false>(scan, position, bytes, HashesOf(bytes), left);
    }
}

// The positions from `from` to before `to` into every table kept, as InsertPosition puts them
// one by one; those with eight bytes held and no new base to take, the most, in a loop of
// their own.
inline void InsertPositions(MatchScan& scan, int32_t from, int32_t to) {
    int32_t position = from;
    if (!scan.keepPairs) {
        int32_t plain = std::min({to, scan.bufferEnd - 8, scan.positionBase + UINT16_MAX + 1});
        const uint8_t* here = scan.buffer + (position - scan.bufferStart);
        for (; position < plain; ++position, ++here) {
            uint64_t bytes = 0;
            std::memcpy(&bytes, here, sizeof bytes);
            uint16_t value = static_cast<uint16_t>(position - scan.positionBase);
            scan.quads[MatchHash<4>(bytes)] = value;
            scan.triples[MatchHash<3>(bytes)] = value;
            uint16_t hash = MatchHash<chainHashedBytes>(bytes);
            scan.chain[static_cast<uint32_t>(position) & (matchChainSize - 1)] = scan.heads[hash];
            scan.heads[hash] = value;
        }
    }
    for (; position < to; ++position) {
        InsertPosition(scan, position);
    }
}

inline void InsertNearPosition(MatchScan& scan, int32_t position) {
    int32_t left = scan.bufferEnd - position;
    uint64_t bytes = EightBytesAt(scan.buffer + (position - scan.bufferStart), left);
    InsertNear(scan, MatchTableValue(scan, position), {MatchHash<3>(bytes), MatchHash<4>(bytes), 0},
               left);
}

template <bool pairsKept>
[[gnu::always_inline]] inline void FindMatches(MatchScan& scan, int32_t position,
                                               MatchesFound& result) {
    assert(pairsKept == scan.keepPairs);
    const uint8_t* here = scan.buffer + (position - scan.bufferStart);
    int32_t left = scan.bufferEnd - position;
    uint16_t limit = static_cast<uint16_t>(std::min<int32_t>(implodeLongestCopy, left));
    assert(scan.inputEnded || limit == implodeLongestCopy);
    uint64_t bytes = EightBytesAt(here, left);
    MatchHashes hashes = HashesOf(bytes);
    result.lengthLimit = limit;
    result.pairDistance = 0;
    uint8_t count = 0;
    // Other bytes may share a hash: the bytes themselves decide, and the four bytes at a
    // position held less than four bytes before the end are zeros there.
    if (pairsKept && limit >= 2) {
        int32_t distance = MatchTableDistance(scan, scan.pairs, MatchHash<2>(bytes), position);
        if (distance <= implodeSmallWindow && here[-distance] == here[0] &&
            here[1 - distance] == here[1]) {
            result.pairDistance = static_cast<uint16_t>(distance);
        }
    }
    if (limit >= 4) [[likely]] {
        // The newest three bytes alike, then the newest four: the nearest copies, most often
        // the cheapest. The three bytes are as new as the four but where another hash took
        // the four's entry.
        uint16_t best = 0;
        uint32_t four = static_cast<uint32_t>(bytes);
        int32_t distance = MatchTableDistance(scan, scan.triples, hashes.triple, position);
        if (distance <= implodeLargeWindow &&
            ((FourBytesAt(here - distance) ^ four) & 0xFFFFFFu) == 0) {
            best = MatchLength(here, here - distance, 3, limit);
            result.found[count++] = {best, static_cast<uint16_t>(distance)};
        }
        int32_t quadDistance = MatchTableDistance(scan, scan.quads, hashes.quad, position);
        if (quadDistance <= implodeLargeWindow && quadDistance != distance &&
            FourBytesAt(here - quadDistance) == four) {
            uint16_t length = MatchLength(here, here - quadDistance, 4, limit);
            if (length > best) {
                // Nearer than the three bytes' entry only where that one went to a clash.
                if (count > 0 && quadDistance < distance) {
                    count = 0;
                }
                best = length;
                result.found[count++] = {length, static_cast<uint16_t>(quadDistance)};
            }
        }
        // The chains, for the copies longer than those: nearest first, each one that goes
        // farther than the best so far. A copy that long is farther than those of the
        // tables, which hold the newest positions with its first bytes.
        if (limit >= chainHashedBytes && best < implodeNiceLength && best < limit) {
            uint16_t value = scan.heads[hashes.chain];
            int32_t relative = position - scan.positionBase;
            for (uint8_t looked = 0; looked < scan.chainLimit; ++looked) {
                int32_t back = relative - value;
                if (back > implodeLargeWindow) {
                    break;
                }
                // The next link is on its way while this candidate is compared.
                uint16_t next =
                    scan.chain[static_cast<uint32_t>(position - back) & (matchChainSize - 1)];
                const uint8_t* there = here - back;
                // The byte that would make the copy longer than the best so far is tested
                // first.
                if (there[best] == here[best] && FourBytesAt(there) == four) {
                    uint16_t length = MatchLength(here, there, 4, limit);
                    if (length > best) {
                        best = length;
                        result.found[count++] = {length, static_cast<uint16_t>(back)};
                        if (length >= implodeNiceLength || length == limit) {
                            break;
                        }
                    }
                }
                // Links lead to older positions only; anything else is a link of a position
                // that has left the window and been reused.
                if (next >= value) {
                    break;
                }
                value = next;
            }
        }
    } else if (limit == 3) {
        int32_t distance = MatchTableDistance(scan, scan.triples, hashes.triple, position);
        if (distance <= implodeLargeWindow && here[-distance] == here[0] &&
            here[1 - distance] == here[1] && here[2 - distance] == here[2]) {
            result.found[count++] = {3, static_cast<uint16_t>(distance)};
        }
    }
    result.foundCount = count;
    InsertAll<pairsKept>(scan, position, bytes, hashes, left);
}

[[gnu::always_inline]] inline MatchCandidate NearestCopy(MatchScan& scan, int32_t position) {
    const uint8_t* here = scan.buffer + (position - scan.bufferStart);
    int32_t left = scan.bufferEnd - position;
    uint16_t limit = static_cast<uint16_t>(std::min<int32_t>(implodeLongestCopy, left));
    assert(scan.inputEnded || limit == implodeLongestCopy);
    uint64_t bytes = EightBytesAt(here, left);
    MatchHashes hashes{MatchHash<3>(bytes), MatchHash<4>(bytes), 0};
    MatchCandidate copy;
    if (limit >= 4) [[likely]] {
        uint32_t four = static_cast<uint32_t>(bytes);
        int32_t distance = MatchTableDistance(scan, scan.quads, hashes.quad, position);
        if (distance <= implodeLargeWindow && FourBytesAt(here - distance) == four) {
            copy = {MatchLength(here, here - distance, 4, limit), static_cast<uint16_t>(distance)};
        } else {
            distance = MatchTableDistance(scan, scan.triples, hashes.triple, position);
            if (distance <= implodeLargeWindow &&
                ((FourBytesAt(here - distance) ^ four) & 0xFFFFFFu) == 0) {
                copy = {3, static_cast<uint16_t>(distance)};
            }
        }
    }
    InsertNear(scan, MatchTableValue(scan, position), hashes, left);
    return copy;
}
