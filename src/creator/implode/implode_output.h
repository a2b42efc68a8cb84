// Literals and copies of imploded data, counted by symbol or written as the data carry them:
// a 1 bit and the literal, or a 0 bit, the raw low bits of distance - 1, the code of its high
// bits, the code of the length and, after length symbol 63, the extra length byte. Every
// field goes out first bit in bit 0 of the byte; codes go most significant bit first.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "creator/archive_output.h"

// The two variants that every reader decodes alike: the first writers' readers took the
// shortest copy from the window size, later ones from the tree count, and these two give
// both rules the same number.
struct ImplodeVariant {
    uint16_t flags;        // the entry's general purpose flags
    uint16_t windowSize;   // the farthest copy
    uint8_t minMatch;      // the shortest copy; length symbol 0 stands for it
    uint8_t lowBits;       // raw low bits of distance - 1 before the coded high bits
    bool literalTree;      // literals coded by a third tree, else sent as plain bytes
    uint16_t longestCopy;  // minMatch + 63 + 255
};
constexpr std::array<ImplodeVariant, 2> implodeVariants{{
    {0x0000, 4096, 2, 6, false, 320},  // two trees
    {0x0006, 8192, 3, 7, true, 321},   // three trees
}};

constexpr uint16_t implodeCodedLengths = 64;  // length symbols; 63 takes the extra byte
constexpr uint16_t implodeDistanceSymbols = 64;

// The distance tree's symbol of a copy from `distance` (1..window) back: the high bits of
// distance - 1, above the raw low ones.
constexpr uint16_t DistanceSymbol(uint16_t distance, uint8_t lowBits) {
    return static_cast<uint16_t>((distance - 1u) >> lowBits);
}
static_assert(DistanceSymbol(8192, 7) == 63 && DistanceSymbol(64, 6) == 0);

// A candidate encoding's symbols, counted over the whole file.
struct SymbolCounts {
    std::array<uint32_t, 256> literals{};
    std::array<uint32_t, implodeCodedLengths> lengths{};
    std::array<uint32_t, implodeDistanceSymbols> distances{};
    uint32_t literalCount = 0;
    uint32_t copyCount = 0;
    uint32_t extraCount = 0;  // copies of length symbol 63, each with its extra byte
};

// One tree as the data use it.
template <size_t symbolCount>
struct TreeCode {
    std::array<uint8_t, symbolCount> bitLengths{};
    std::array<uint16_t, symbolCount> sentCodes{};  // each code reversed: first bit in bit 0
};

// The trees of an entry, built from its counts: every symbol of each tree has a code.
struct ImplodeTrees {
    TreeCode<256> literals;  // only with three trees
    TreeCode<implodeCodedLengths> lengths;
    TreeCode<implodeDistanceSymbols> distances;
};

void BuildImplodeTrees(const SymbolCounts& counts, const ImplodeVariant& variant,
                       ImplodeTrees& trees);
// Bytes of imploded data for the counted symbols under these trees: the descriptions and
// every field, the last byte filled up with 0 bits. Of those, the bytes of the descriptions
// (each with its count byte) and the bits of the literals and copies.
uint64_t ImplodedSize(const SymbolCounts& counts, const ImplodeVariant& variant,
                      const ImplodeTrees& trees);
uint32_t TreeDescriptionBytes(const ImplodeVariant& variant, const ImplodeTrees& trees);
uint64_t CodedTokenBits(const SymbolCounts& counts, const ImplodeVariant& variant,
                        const ImplodeTrees& trees);

// Where a parse's literals and copies go: counted, or written through PutArchiveByte with
// the trees given.
struct TokenSink {
    uint8_t variant = 0;  // into implodeVariants
    bool writing = false;
    SymbolCounts counts;                  // what was counted (nothing while writing)
    const ImplodeTrees* trees = nullptr;  // while writing
};

// The bits of the data being written that do not fill a byte yet.
struct ImplodeBits {
    uint64_t pending = 0;  // the next bit to go out in bit 0
    uint8_t count = 0;     // below 8 between tokens
};
extern ImplodeBits implodeBits;

// The descriptions of the variant's trees (literal, length, distance), each a byte count
// less one and the bytes, for data that begin with them.
void WriteTreeDescriptions(const ImplodeVariant& variant, const ImplodeTrees& trees);
// The last partial byte, filled up with 0 bits.
void EndImplodedBits();

// Up to 56 bits more after those pending (below 8); whole bytes go out at once.
inline void PutImplodeBits(uint64_t value, uint8_t width) {
    ImplodeBits& bits = implodeBits;
    bits.pending |= value << bits.count;
    bits.count = static_cast<uint8_t>(bits.count + width);
    while (bits.count >= 8) {
        PutArchiveByte(static_cast<uint8_t>(bits.pending));
        bits.pending >>= 8;
        bits.count = static_cast<uint8_t>(bits.count - 8);
    }
}

// The fields of one literal, or one copy of minMatch..longestCopy bytes from 1..windowSize
// back, of the variant; a copy's fields, at most 1 + 7 + 16 + 16 + 8 bits, go out as one.
template <uint8_t variantIndex>
inline void WriteLiteralOf(const ImplodeTrees& trees, uint8_t literal) {
    if constexpr (implodeVariants[variantIndex].literalTree) {
        const TreeCode<256>& tree = trees.literals;
        PutImplodeBits(1u | uint32_t{tree.sentCodes[literal]} << 1,
                       static_cast<uint8_t>(1 + tree.bitLengths[literal]));
    } else {
        PutImplodeBits(1u | uint32_t{literal} << 1, 9);
    }
}

template <uint8_t variantIndex>
inline void WriteCopyOf(const ImplodeTrees& trees, uint16_t length, uint16_t distance) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    assert(length >= variant.minMatch && length <= variant.longestCopy);
    assert(distance >= 1 && distance <= variant.windowSize);
    uint16_t back = static_cast<uint16_t>(distance - 1);
    // The flag 0, the raw low bits of distance - 1, the code of its high bits, the code of
    // the length and, after length symbol 63, the extra byte.
    uint64_t value = uint64_t{back & ((1u << variant.lowBits) - 1u)} << 1;
    uint8_t width = 1 + variant.lowBits;
    uint16_t high = DistanceSymbol(distance, variant.lowBits);
    value |= uint64_t{trees.distances.sentCodes[high]} << width;
    width = static_cast<uint8_t>(width + trees.distances.bitLengths[high]);
    uint16_t extra = static_cast<uint16_t>(length - variant.minMatch);
    uint16_t symbol = std::min<uint16_t>(extra, implodeCodedLengths - 1);
    value |= uint64_t{trees.lengths.sentCodes[symbol]} << width;
    width = static_cast<uint8_t>(width + trees.lengths.bitLengths[symbol]);
    if (symbol == implodeCodedLengths - 1) {
        value |= static_cast<uint64_t>(extra - symbol) << width;
        width = static_cast<uint8_t>(width + 8);
    }
    PutImplodeBits(value, width);
}

inline void WriteLiteral(const TokenSink& sink, uint8_t literal) {
    if (sink.variant == 0) {
        WriteLiteralOf<0>(*sink.trees, literal);
    } else {
        WriteLiteralOf<1>(*sink.trees, literal);
    }
}

inline void WriteCopy(const TokenSink& sink, uint16_t length, uint16_t distance) {
    if (sink.variant == 0) {
        WriteCopyOf<0>(*sink.trees, length, distance);
    } else {
        WriteCopyOf<1>(*sink.trees, length, distance);
    }
}

inline void TakeLiteral(TokenSink& sink, uint8_t literal) {
    if (sink.writing) {
        WriteLiteral(sink, literal);
        return;
    }
    ++sink.counts.literals[literal];
    ++sink.counts.literalCount;
}

inline void TakeCopy(TokenSink& sink, uint16_t length, uint16_t distance) {
    if (sink.writing) {
        WriteCopy(sink, length, distance);
        return;
    }
    const ImplodeVariant& variant = implodeVariants[sink.variant];
    uint16_t extra = static_cast<uint16_t>(length - variant.minMatch);
    if (extra >= implodeCodedLengths - 1) {
        ++sink.counts.lengths[implodeCodedLengths - 1];
        ++sink.counts.extraCount;
    } else {
        ++sink.counts.lengths[extra];
    }
    ++sink.counts.distances[DistanceSymbol(distance, variant.lowBits)];
    ++sink.counts.copyCount;
}
