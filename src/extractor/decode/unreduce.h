// Unreduce: methods 2 to 5 (compression factor 1 to 4). 256 follower sets come first; then
// each byte is a plain 8-bit value or an index into the follower set of the byte before it,
// and the bytes pass through the DLE machine that turns DLE sequences into copies.
#pragma once

#include <array>
#include <cstdint>

#include "shared/mem_block.h"

constexpr uint8_t reducedDle = 0x90;          // begins a copy; DLE 0 is the byte 90h itself
constexpr uint16_t followerSetCapacity = 32;  // followers a set can hold

// The bits that index a set of n (1..32) followers: those of n - 1, at least 1.
constexpr std::array<uint8_t, followerSetCapacity + 1> followerIndexWidths = [] {
    std::array<uint8_t, followerSetCapacity + 1> widths{};
    for (uint16_t n = 0; n <= followerSetCapacity; ++n) {
        uint8_t width = 1;
        while (n > 0 && (1u << width) < n) {
            ++width;
        }
        widths[n] = width;
    }
    return widths;
}();
static_assert(followerIndexWidths[2] == 1 && followerIndexWidths[3] == 2 &&
              followerIndexWidths[17] == 5 && followerIndexWidths[32] == 5);
inline uint8_t FollowerIndexWidth(uint16_t n) {
    return followerIndexWidths[n];
}

// The 256 follower sets, indexed by the byte the followers follow, one array per field. A set
// is held as the width of an index into it, which is all its count decides. Only the first
// followers the data gave are filled; an index past them (a count that is not a power of two)
// finds a cleared place, so it yields 0.
struct FollowerSets {
    std::array<uint8_t, 256> indexWidth{};  // FollowerIndexWidth of the count, 0 for an empty set
    std::array<std::array<uint8_t, followerSetCapacity>, 256> followers{};
};

// The follower sets stand at a fixed place, which the fast loop indexes without a register
// for the base; the 8704-byte block of 256 two-byte counts and 256 x 32 followers that the
// arena gives for them is reserved with them, so that memory runs out where it always did.
struct UnreduceTables {
    MemBlock reservedBlock = nullptr;  // 8704 bytes (ReserveArena)
    FollowerSets followerSets;         // cleared when the block is obtained
};
extern UnreduceTables unreduceTables;

// The follower sets (8704 bytes, cleared), then windowSize := 4096 and the window; false
// when a block is refused, and nothing after the follower sets is asked for when they are.
bool AllocUnreduceTables();
void FreeUnreduceTables();  // passes over blocks never obtained
// Reads the follower sets, then decodes the current entry with the factor of its method
// (method - 1) while outputCount is below uncompressedSize, and until the data end: a byte
// they cannot give whole ends the entry. Reports nothing: wrong data make wrong bytes.
void Unreduce();
