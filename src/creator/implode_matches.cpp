// Hash chains over the imploding window, and the tables of three- and two-byte occurrences.
#include "creator/implode_matches.h"

#include <algorithm>
#include <cassert>
#include <cstring>

MatchFinder matchFinder;

namespace {

constexpr uint16_t chainSize = implodeLargeWindow;  // one link per position of the window
static_assert((chainSize & (chainSize - 1)) == 0);

uint16_t ChainSlot(int32_t position) {
    return static_cast<uint16_t>(static_cast<uint32_t>(position) & (chainSize - 1));
}
constexpr int32_t rebaseStep = 32768;

// The hashes of the 2, 3 and 4 bytes at a position, from the four bytes read as one number
// (little-endian: the first byte lowest).
constexpr uint32_t hashFactor = 0x9E3779B1u;
uint16_t HashOfBytes(uint32_t value) {
    return static_cast<uint16_t>((value * hashFactor) >> (32 - matchHashBits));
}

uint32_t FourBytes(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// How many of the first `limit` bytes at `here` and `there` agree, eight at a time.
uint16_t MatchLength(const uint8_t* here, const uint8_t* there, uint16_t limit) {
    uint16_t length = 0;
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

// Every value moves down by rebaseStep; those that would not stay above 0 become none.
void RebaseTable(uint16_t* table, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        table[i] = table[i] > rebaseStep ? static_cast<uint16_t>(table[i] - rebaseStep) : 0;
    }
}

// Into the tables, with the four bytes at the position (only those held count).
void Insert(int32_t position, uint32_t bytes, int32_t left) {
    MatchFinder& finder = matchFinder;
    if (position - finder.positionBase > UINT16_MAX) {
        finder.positionBase += rebaseStep;
        RebaseTable(finder.heads, matchHashSize);
        RebaseTable(finder.triples, matchHashSize);
        RebaseTable(finder.pairs, matchHashSize);
        RebaseTable(finder.chain, chainSize);
    }
    uint16_t value = static_cast<uint16_t>(position - finder.positionBase);
    if (left >= 4) [[likely]] {
        finder.pairs[HashOfBytes(bytes & 0xFFFFu)] = value;
        finder.triples[HashOfBytes(bytes & 0xFFFFFFu)] = value;
        uint16_t hash = HashOfBytes(bytes);
        finder.chain[ChainSlot(position)] = finder.heads[hash];
        finder.heads[hash] = value;
        return;
    }
    if (left >= 2) {
        finder.pairs[HashOfBytes(bytes & 0xFFFFu)] = value;
    }
    if (left >= 3) {
        finder.triples[HashOfBytes(bytes & 0xFFFFFFu)] = value;
    }
}

// The four bytes at a position, 0 for those past the end of what is held.
uint32_t BytesAt(const uint8_t* here, int32_t left) {
    if (left >= 4) [[likely]] {
        return FourBytes(here);
    }
    uint32_t value = 0;
    for (int32_t i = 0; i < left; ++i) {
        value |= uint32_t{here[i]} << (8 * i);
    }
    return value;
}

}  // namespace

bool AllocMatchFinderTables() {
    MatchFinder& finder = matchFinder;
    bool obtained = AllocBlock(finder.buffer, matchBufferSize) == 0;
    obtained = AllocBlock(finder.headBlock, matchHashSize * 2) == 0 && obtained;
    obtained = AllocBlock(finder.chainBlock, chainSize * 2) == 0 && obtained;
    obtained = AllocBlock(finder.tripleBlock, matchHashSize * 2) == 0 && obtained;
    obtained = AllocBlock(finder.pairBlock, matchHashSize * 2) == 0 && obtained;
    finder.heads = reinterpret_cast<uint16_t*>(finder.headBlock);
    finder.chain = reinterpret_cast<uint16_t*>(finder.chainBlock);
    finder.triples = reinterpret_cast<uint16_t*>(finder.tripleBlock);
    finder.pairs = reinterpret_cast<uint16_t*>(finder.pairBlock);
    return obtained;
}

void FreeMatchFinderTables() {
    MatchFinder& finder = matchFinder;
    FreeBlock(finder.pairBlock);
    FreeBlock(finder.tripleBlock);
    FreeBlock(finder.chainBlock);
    FreeBlock(finder.headBlock);
    FreeBlock(finder.buffer);
    finder.heads = finder.chain = finder.triples = finder.pairs = nullptr;
}

void ResetMatchFinder(uint8_t chainLimit) {
    MatchFinder& finder = matchFinder;
    assert(chainLimit <= implodeChainLimitMax);
    finder.chainLimit = chainLimit;
    std::fill(finder.heads, finder.heads + matchHashSize, uint16_t{0});
    std::fill(finder.triples, finder.triples + matchHashSize, uint16_t{0});
    std::fill(finder.pairs, finder.pairs + matchHashSize, uint16_t{0});
    // A link is only followed from a position that is in the chains, whose link is set.
    finder.bufferStart = 0;
    finder.bufferEnd = 0;
    finder.positionBase = -1;
    finder.inputEnded = false;
    finder.foundCount = 0;
    finder.pairDistance = 0;
    finder.lengthLimit = 0;
}

uint32_t AppendMatchInput(const uint8_t* bytes, uint32_t count, int32_t keepFrom) {
    MatchFinder& finder = matchFinder;
    int32_t held = finder.bufferEnd - finder.bufferStart;
    if (held == matchBufferSize) {
        keepFrom = std::max(keepFrom, finder.bufferStart);
        assert(finder.bufferEnd - keepFrom <= matchBufferSize - 1024);
        std::memmove(finder.buffer, finder.buffer + (keepFrom - finder.bufferStart),
                     static_cast<size_t>(finder.bufferEnd - keepFrom));
        finder.bufferStart = keepFrom;
        held = finder.bufferEnd - keepFrom;
    }
    uint32_t taken = std::min<uint32_t>(count, static_cast<uint32_t>(matchBufferSize - held));
    std::memcpy(finder.buffer + held, bytes, taken);
    finder.bufferEnd += static_cast<int32_t>(taken);
    return taken;
}

void InsertPosition(int32_t position) {
    const MatchFinder& finder = matchFinder;
    int32_t left = finder.bufferEnd - position;
    Insert(position, BytesAt(finder.buffer + (position - finder.bufferStart), left), left);
}

void FindMatches(int32_t position) {
    MatchFinder& finder = matchFinder;
    const uint8_t* here = finder.buffer + (position - finder.bufferStart);
    int32_t left = finder.bufferEnd - position;
    uint16_t limit = static_cast<uint16_t>(std::min<int32_t>(implodeLongestCopy, left));
    assert(finder.inputEnded || limit == implodeLongestCopy);
    uint32_t bytes = BytesAt(here, left);
    finder.lengthLimit = limit;
    finder.foundCount = 0;
    finder.pairDistance = 0;
    // Other bytes may share a hash: the bytes themselves decide.
    if (limit >= 2) {
        uint16_t value = finder.pairs[HashOfBytes(bytes & 0xFFFFu)];
        int32_t distance = position - (finder.positionBase + value);
        if (value != 0 && distance <= implodeSmallWindow && here[-distance] == here[0] &&
            here[1 - distance] == here[1]) {
            finder.pairDistance = static_cast<uint16_t>(distance);
        }
    }
    uint16_t best = 3;  // the chains give copies of 4 bytes and more
    if (limit >= 4) {
        uint16_t value = finder.heads[HashOfBytes(bytes)];
        for (uint8_t looked = 0; value != 0 && looked < finder.chainLimit; ++looked) {
            int32_t candidate = finder.positionBase + value;
            int32_t distance = position - candidate;
            if (distance > implodeLargeWindow) {
                break;
            }
            const uint8_t* there = here - distance;
            // The byte that would make the copy longer than the best so far is tested first;
            // the first four tell a copy from a position that only shares the hash.
            if (there[best] == here[best] && FourBytes(there) == bytes) {
                uint16_t length = MatchLength(here, there, limit);
                if (length > best) {
                    best = length;
                    finder.found[finder.foundCount++] = {length, static_cast<uint16_t>(distance)};
                    if (length >= implodeNiceLength || length == limit) {
                        break;
                    }
                }
            }
            uint16_t next = finder.chain[ChainSlot(candidate)];
            // Links lead to older positions only; anything else is a link of a position that
            // has left the window and been reused.
            if (next >= value) {
                break;
            }
            value = next;
        }
    }
    // A copy of exactly three bytes, where no longer copy is as near: before the others. One
    // of four bytes or more is in the chain of the position, and may have been passed over
    // there only for being farther than the chain is followed.
    if (limit >= 3) {
        uint16_t value = finder.triples[HashOfBytes(bytes & 0xFFFFFFu)];
        int32_t distance = position - (finder.positionBase + value);
        if (value != 0 && distance <= implodeLargeWindow &&
            (finder.foundCount == 0 || distance < finder.found[0].distance) &&
            here[-distance] == here[0] && here[1 - distance] == here[1] &&
            here[2 - distance] == here[2] && (limit == 3 || here[3 - distance] != here[3])) {
            std::copy_backward(finder.found.begin(), finder.found.begin() + finder.foundCount,
                               finder.found.begin() + finder.foundCount + 1);
            finder.found[0] = {3, static_cast<uint16_t>(distance)};
            ++finder.foundCount;
        }
    }
    Insert(position, bytes, left);
}
