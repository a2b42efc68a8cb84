// The trees of an entry, its size, and the fields of its data.
#include "creator/implode_output.h"

#include <cassert>

#include "creator/archive_output.h"
#include "creator/implode_trees.h"

// Builds an entry's trees from symbol counts, computes the size of the data they give, and packs
// descriptions and tokens into bytes, lowest bit first. The writers share implodeBits, which
// WriteTreeDescriptions clears, the tokens then fill and EndImplodedBits empties. ImplodedSize
// adds up the same field widths the writers send, so a change to a field must be made in both
// places.
ImplodeBits implodeBits;

namespace {

// Codes are reversed once here because PutBits sends the low bit first: the 3-bit code 110 is
// stored as 011. Symbols never counted get codes too, so a later parse may use symbols the
// counting pass did not see.
template <size_t symbolCount>
void BuildTree(const std::array<uint32_t, symbolCount>& counts, TreeCode<symbolCount>& tree) {
    std::array<uint16_t, symbolCount> codes{};
    BuildBitLengths(counts.data(), uint16_t{symbolCount}, tree.bitLengths.data());
    AssignCodes(tree.bitLengths.data(), uint16_t{symbolCount}, codes.data());
    for (size_t s = 0; s < symbolCount; ++s) {
        tree.sentCodes[s] = ReversedCode(codes[s], tree.bitLengths[s]);
    }
}

// The bits of the symbols counted for this tree, and the bytes of its description.
template <size_t symbolCount>
uint64_t TreeBits(const std::array<uint32_t, symbolCount>& counts,
                  const TreeCode<symbolCount>& tree) {
    // The 1 is the count byte that PutDescription sends ahead of the description.
    uint64_t bits =
        8 * (1 + uint64_t{DescriptionSize(tree.bitLengths.data(), uint16_t{symbolCount})});
    for (size_t s = 0; s < symbolCount; ++s) {
        bits += uint64_t{counts[s]} * tree.bitLengths[s];
    }
    return bits;
}

// Up to 32 bits more after those pending; whole bytes go out at once.
void PutBits(uint32_t value, uint8_t width) {
    ImplodeBits& bits = implodeBits;
    // Fewer than 8 bits are pending between calls, so 32 more always fit in 64. The value must
    // have no bits set above width, or they would corrupt the next field. With 5 bits pending, a
    // 9-bit field makes 14: one byte goes out and 6 bits stay.
    bits.pending |= uint64_t{value} << bits.count;
    bits.count = static_cast<uint8_t>(bits.count + width);
    while (bits.count >= 8) {
        PutArchiveByte(static_cast<uint8_t>(bits.pending));
        bits.pending >>= 8;
        bits.count = static_cast<uint8_t>(bits.count - 8);
    }
}

template <size_t symbolCount>
void PutSymbol(const TreeCode<symbolCount>& tree, uint16_t symbol) {
    PutBits(tree.sentCodes[symbol], tree.bitLengths[symbol]);
}

template <size_t symbolCount>
void PutDescription(const TreeCode<symbolCount>& tree) {
    std::array<uint8_t, implodeMaxDescription> bytes{};
    uint16_t size = PackDescription(tree.bitLengths.data(), uint16_t{symbolCount}, bytes.data());
    // Stored less one so that the largest size, 256, fits in a byte as 255.
    PutBits(static_cast<uint32_t>(size - 1), 8);
    for (uint16_t i = 0; i < size; ++i) {
        PutBits(bytes[i], 8);
    }
}

}  // namespace

void BuildImplodeTrees(const SymbolCounts& counts, const ImplodeVariant& variant,
                       ImplodeTrees& trees) {
    // Without a literal tree, trees.literals is left as it was; the size and the writers test the
    // same flag before using it.
    if (variant.literalTree) {
        BuildTree(counts.literals, trees.literals);
    }
    BuildTree(counts.lengths, trees.lengths);
    BuildTree(counts.distances, trees.distances);
}

uint64_t ImplodedSize(const SymbolCounts& counts, const ImplodeVariant& variant,
                      const ImplodeTrees& trees) {
    // Every token has its flag bit; a literal without a tree is 8 plain bits.
    uint64_t bits = uint64_t{counts.literalCount} + counts.copyCount;
    if (variant.literalTree) {
        bits += TreeBits(counts.literals, trees.literals);
    } else {
        bits += 8 * uint64_t{counts.literalCount};
    }
    bits += TreeBits(counts.lengths, trees.lengths) + 8 * uint64_t{counts.extraCount};
    bits +=
        TreeBits(counts.distances, trees.distances) + uint64_t{variant.lowBits} * counts.copyCount;
    // Rounds up for the partial last byte: 17 bits take 3 bytes.
    return (bits + 7) / 8;
}

// The descriptions are whole bytes, so the first token starts on a byte boundary.
void WriteTreeDescriptions(const ImplodeVariant& variant, const ImplodeTrees& trees) {
    implodeBits = {};
    if (variant.literalTree) {
        PutDescription(trees.literals);
    }
    PutDescription(trees.lengths);
    PutDescription(trees.distances);
}

void WriteLiteral(const TokenSink& sink, uint8_t literal) {
    if (implodeVariants[sink.variant].literalTree) {
        PutBits(1, 1);
        PutSymbol(sink.trees->literals, literal);
    } else {
        // The flag 1 takes the lowest bit and the literal the eight above it: 0x41 is sent as 0x83
        // in 9 bits.
        PutBits(1u | uint32_t{literal} << 1, 9);
    }
}

void WriteCopy(const TokenSink& sink, uint16_t length, uint16_t distance) {
    const ImplodeVariant& variant = implodeVariants[sink.variant];
    assert(length >= variant.minMatch && length <= variant.longestCopy);
    assert(distance >= 1 && distance <= variant.windowSize);
    // Distance 1 becomes 0. With 6 low bits, distance 300 gives 299 = 4 * 64 + 43, and 43 is sent
    // raw.
    uint16_t back = static_cast<uint16_t>(distance - 1);
    // The flag 0, then the raw low bits of distance - 1.
    PutBits(uint32_t{back & ((1u << variant.lowBits) - 1)} << 1,
            static_cast<uint8_t>(1 + variant.lowBits));
    PutSymbol(sink.trees->distances, DistanceSymbol(distance, variant.lowBits));
    uint16_t extra = static_cast<uint16_t>(length - variant.minMatch);
    // The last length symbol announces an extra byte, even when that byte is 0. With 64 coded
    // lengths and a minimum of 3, length 66 sends symbol 63 and byte 0, and length 321 sends
    // symbol 63 and byte 255.
    if (extra >= implodeCodedLengths - 1) {
        PutSymbol(sink.trees->lengths, implodeCodedLengths - 1);
        PutBits(static_cast<uint32_t>(extra - (implodeCodedLengths - 1)), 8);
    } else {
        PutSymbol(sink.trees->lengths, extra);
    }
}

void EndImplodedBits() {
    ImplodeBits& bits = implodeBits;
    // The unused high bits of the last byte are 0; data ending on a byte boundary get no further
    // byte.
    if (bits.count > 0) {
        PutArchiveByte(static_cast<uint8_t>(bits.pending));
    }
    bits = {};
}
