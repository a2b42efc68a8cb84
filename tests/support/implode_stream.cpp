// Imploded data for tests.
#include "support/implode_stream.h"

// Builds test data bit by bit in a BitWriter. FlatTrees writes the tree descriptions, then
// PutLiteral and PutCopy append symbols whose codes fit those trees, so the same flags must steer
// both. The last two functions chain these steps into whole entries and return their bytes. A
// description must hold 1 to 256 bytes, since its count is stored less one in 8 bits.
void PutDescription(BitWriter& bits, const std::vector<uint8_t>& bytes) {
    bits.Put(static_cast<uint32_t>(bytes.size() - 1), 8);
    for (uint8_t b : bytes) {
        bits.Put(b, 8);
    }
}

void PutFlat64(BitWriter& bits) {
    // The high half of 0xF5 is 15, for 16 symbols, and the low half 5, for 6 bits; four such bytes
    // cover 64 symbols.
    PutDescription(bits, {0xF5, 0xF5, 0xF5, 0xF5});
}

void PutFlat256(BitWriter& bits) {
    PutDescription(bits, std::vector<uint8_t>(16, 0xF7));
}

BitWriter FlatTrees(uint16_t flags) {
    BitWriter bits;
    // The literal tree, when there is one, must come before the length and distance trees.
    if ((flags & flagLiteralTree) != 0) {
        PutFlat256(bits);
    }
    PutFlat64(bits);
    PutFlat64(bits);
    return bits;
}

void PutCode(BitWriter& bits, uint32_t code, unsigned bitLength) {
    for (unsigned p = bitLength; p-- > 0;) {
        // One bit per Put fixes the order here: code 6 of 3 bits goes out as 1, 1, 0.
        bits.Put((code >> p) & 1u, 1);
    }
}

void PutLiteral(BitWriter& bits, uint8_t b, bool literalTree) {
    bits.Put(1, 1);
    if (literalTree) {
        PutCode(bits, 255u - b, 8);
    } else {
        bits.Put(b, 8);
    }
}

void PutCopy(BitWriter& bits, uint32_t distance, uint32_t lengthSymbol, bool large, int extra) {
    unsigned lowBits = large ? 7 : 6;
    bits.Put(0, 1);
    // Distance 100 with 6 low bits: 99 is 1 * 64 + 35, so 35 goes out raw and the high part 1 as
    // code 62.
    bits.Put((distance - 1) & ((1u << lowBits) - 1), lowBits);
    PutCode(bits, 63 - ((distance - 1) >> lowBits), 6);
    PutCode(bits, 63 - lengthSymbol, 6);
    // Zero is a real extra byte, so only a negative value means none.
    if (extra >= 0) {
        bits.Put(static_cast<uint32_t>(extra), 8);
    }
}

std::string AbcAndShortestCopy(uint16_t flags) {
    bool literalTree = (flags & flagLiteralTree) != 0;
    BitWriter bits = FlatTrees(flags);
    for (char c : std::string("abc")) {
        PutLiteral(bits, static_cast<uint8_t>(c), literalTree);
    }
    PutCopy(bits, 3, 0, (flags & flag8k) != 0);
    return bits.Bytes();
}

std::string AbcabcOfTheFirstWriters(const std::vector<std::pair<uint32_t, unsigned>>& tail) {
    BitWriter bits;
    PutFlat64(bits);            // lengths
    PutDescription(bits, {0});  // distances: one symbol of 1 bit, coded 0
    for (char c : std::string("abc")) {
        PutLiteral(bits, static_cast<uint8_t>(c), false);
    }
    bits.Put(0, 1);        // a copy
    bits.Put(2, 7);        // distance 3: low bits 2
    bits.Put(0, 1);        // high bits 0
    PutCode(bits, 63, 6);  // length symbol 0
    for (const auto& [value, width] : tail) {
        bits.Put(value, width);
    }
    return bits.Bytes();
}
