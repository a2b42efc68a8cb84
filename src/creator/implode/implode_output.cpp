// The trees of an entry, its size, and the fields of its data.
#include "creator/implode/implode_output.h"

#include "creator/implode/implode_trees.h"

// Turns counted symbols into prefix codes, works out the size of the data they give, and writes
// the parts around the literals and copies. BuildImplodeTrees comes first, since sizing and
// writing read the bit lengths it fills in. WriteTreeDescriptions then starts the stream, the
// header's inline writers add tokens through the same implodeBits, and EndImplodedBits sends what
// is left.
ImplodeBits implodeBits;

namespace {

template <size_t symbolCount>
void BuildTree(const std::array<uint32_t, symbolCount>& counts, TreeCode<symbolCount>& tree) {
    std::array<uint16_t, symbolCount> codes{};
    BuildBitLengths(counts.data(), uint16_t{symbolCount}, tree.bitLengths.data());
    AssignCodes(tree.bitLengths.data(), uint16_t{symbolCount}, codes.data());
    // PutImplodeBits sends the lowest bit first but a code goes out from its top bit, so each is
    // stored mirrored: 110 becomes 011.
    for (size_t s = 0; s < symbolCount; ++s) {
        tree.sentCodes[s] = ReversedCode(codes[s], tree.bitLengths[s]);
    }
}

// The bits of the symbols counted for this tree.
template <size_t symbolCount>
uint64_t CodedBits(const std::array<uint32_t, symbolCount>& counts,
                   const TreeCode<symbolCount>& tree) {
    uint64_t bits = 0;
    for (size_t s = 0; s < symbolCount; ++s) {
        bits += uint64_t{counts[s]} * tree.bitLengths[s];
    }
    return bits;
}

// The bytes of a tree's description: its byte count, then its bytes.
template <size_t symbolCount>
uint32_t DescribedBytes(const TreeCode<symbolCount>& tree) {
    return 1u + DescriptionSize(tree.bitLengths.data(), uint16_t{symbolCount});
}

template <size_t symbolCount>
void PutDescription(const TreeCode<symbolCount>& tree) {
    std::array<uint8_t, implodeMaxDescription> bytes{};
    uint16_t size = PackDescription(tree.bitLengths.data(), uint16_t{symbolCount}, bytes.data());
    // One less than the size, so that 1 to 256 fit the byte; PutImplodeBits does not mask, and a
    // wider value would spill into later bits.
    PutImplodeBits(static_cast<uint32_t>(size - 1), 8);
    for (uint16_t i = 0; i < size; ++i) {
        PutImplodeBits(bytes[i], 8);
    }
}

}  // namespace

void BuildImplodeTrees(const SymbolCounts& counts, const ImplodeVariant& variant,
                       ImplodeTrees& trees) {
    // Without a literal tree, trees.literals stays as it was; the functions below read it under
    // the same flag.
    if (variant.literalTree) {
        BuildTree(counts.literals, trees.literals);
    }
    BuildTree(counts.lengths, trees.lengths);
    BuildTree(counts.distances, trees.distances);
}

uint32_t TreeDescriptionBytes(const ImplodeVariant& variant, const ImplodeTrees& trees) {
    uint32_t bytes = DescribedBytes(trees.lengths) + DescribedBytes(trees.distances);
    return variant.literalTree ? bytes + DescribedBytes(trees.literals) : bytes;
}

uint64_t CodedTokenBits(const SymbolCounts& counts, const ImplodeVariant& variant,
                        const ImplodeTrees& trees) {
    // Every token has its flag bit; a literal without a tree is 8 plain bits.
    uint64_t bits = uint64_t{counts.literalCount} + counts.copyCount;
    if (variant.literalTree) {
        bits += CodedBits(counts.literals, trees.literals);
    } else {
        bits += 8 * uint64_t{counts.literalCount};
    }
    bits += CodedBits(counts.lengths, trees.lengths) + 8 * uint64_t{counts.extraCount};
    bits +=
        CodedBits(counts.distances, trees.distances) + uint64_t{variant.lowBits} * counts.copyCount;
    return bits;
}

uint64_t ImplodedSize(const SymbolCounts& counts, const ImplodeVariant& variant,
                      const ImplodeTrees& trees) {
    // Descriptions are whole bytes, so only the token bits are rounded up: 13 bits take (13 + 7) /
    // 8 = 2 bytes.
    return TreeDescriptionBytes(variant, trees) + (CodedTokenBits(counts, variant, trees) + 7) / 8;
}

void WriteTreeDescriptions(const ImplodeVariant& variant, const ImplodeTrees& trees) {
    // Bits left from earlier data would shift everything written after them.
    implodeBits = {};
    if (variant.literalTree) {
        PutDescription(trees.literals);
    }
    PutDescription(trees.lengths);
    PutDescription(trees.distances);
}

void EndImplodedBits() {
    ImplodeBits& bits = implodeBits;
    // Fewer than 8 bits wait here, with zeros above them: a pending 101 goes out as 0x05.
    if (bits.count > 0) {
        PutArchiveByte(static_cast<uint8_t>(bits.pending));
    }
    bits = {};
}
