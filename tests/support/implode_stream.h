// Imploded data for tests, written field by field: tree descriptions, literals and copies,
// over trees whose every symbol has a code of the full width ("flat" trees), so that each
// code is easy to write by hand.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/archive_builder.h"

constexpr uint16_t flag8k = 0x0002;           // an 8192-byte dictionary
constexpr uint16_t flagLiteralTree = 0x0004;  // three trees: literals are coded too

// A tree description: the byte count less one, then the bytes.
void PutDescription(BitWriter& bits, const std::vector<uint8_t>& bytes);
// 64 symbols of 6 bits (16 per byte): symbol s gets the code 63 - s.
void PutFlat64(BitWriter& bits);
// 256 symbols of 8 bits: symbol s gets the code 255 - s.
void PutFlat256(BitWriter& bits);
// The tree descriptions of the variant of `flags`, every tree flat.
BitWriter FlatTrees(uint16_t flags);
// A code as it stands in the stream: most significant bit first.
void PutCode(BitWriter& bits, uint32_t code, unsigned bitLength);
// A literal: flag 1, then the byte as 8 plain bits or, with three trees, its flat code.
void PutLiteral(BitWriter& bits, uint8_t b, bool literalTree);
// A copy over flat trees: flag 0, the raw low bits of distance - 1 (7 with the large
// dictionary, else 6), its high bits, the length symbol and, when `extra` is 0 or more, the
// extra length byte that follows symbol 63.
void PutCopy(BitWriter& bits, uint32_t distance, uint32_t lengthSymbol, bool large, int extra = -1);

// "abc" and a copy of the shortest length from 3 back, with flat trees for the variant of
// `flags`: "abcab" or "abcabc" by the rule the entry is read with.
std::string AbcAndShortestCopy(uint16_t flags);
// An entry of the first implode writers (8K dictionary, two trees, shortest copy 3): "abc"
// and a copy of 3 from 3 back, "abcabc". Its distance tree has one symbol, coded 0. Read
// with the later rule (shortest copy 2) it makes "abcab" and reads on into `tail`, fields of
// (value, width) that the first writers' reading never reaches.
std::string AbcabcOfTheFirstWriters(const std::vector<std::pair<uint32_t, unsigned>>& tail);
