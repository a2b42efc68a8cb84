// The Shannon-Fano trees of imploded data as the encoder makes them: bit lengths from a file's
// own symbol counts, the packed description a reader rebuilds the tree from, and the codes
// that a reader assigns to those lengths.
#pragma once

#include <cstdint>

constexpr uint8_t implodeMaxBitLength = 16;  // the longest code a description can give
constexpr uint16_t implodeMaxSymbols = 256;  // literals; lengths and distances have 64

// A description byte is (bitLength - 1) | (count - 1) << 4: up to 16 consecutive symbols of
// one bit length. With at most 256 symbols it never needs more than 256 bytes.
constexpr uint16_t implodeMaxDescription = 256;

// The bit lengths (1..16) of the prefix code with the fewest bits for `counts` (package-merge):
// every one of the symbolCount (2..256) symbols gets a length, those never counted the
// longest ones, and the lengths fill the code space exactly (their 2^-length add up to 1),
// so the tree a reader builds from them is complete and no two codes collide.
void BuildBitLengths(const uint32_t* counts, uint16_t symbolCount, uint8_t* bitLengths);

// The bytes of the description of bitLengths (symbols numbered from 0, in order), without the
// byte count that precedes them in the data; returns how many (1..256).
uint16_t PackDescription(const uint8_t* bitLengths, uint16_t symbolCount, uint8_t* description);
// The same count without the bytes: what the description adds to the data, less its count byte.
uint16_t DescriptionSize(const uint8_t* bitLengths, uint16_t symbolCount);

// The codes a reader gives these lengths: the entries ordered by rising length, equal lengths
// by rising symbol, and counted from 0 in steps of 2^(16 - length) from the last entry
// (longest length, highest symbol) to the first. codes[s] holds the bitLengths[s] low bits
// of symbol s's code, which the data carry most significant bit first.
void AssignCodes(const uint8_t* bitLengths, uint16_t symbolCount, uint16_t* codes);

// The code of `bitLength` bits turned end for end: the form in which a writer that puts the
// first bit in bit 0 sends it most significant bit first.
constexpr uint16_t ReversedCode(uint16_t code, uint8_t bitLength) {
    uint16_t reversed = 0;
    for (uint8_t i = 0; i < bitLength; ++i) {
        reversed = static_cast<uint16_t>((uint32_t{reversed} << 1) | ((uint32_t{code} >> i) & 1u));
    }
    return reversed;
}
static_assert(ReversedCode(0b0011, 4) == 0b1100);
