// Bit lengths by package-merge, the packed descriptions and the readers' code assignment.
#include "creator/implode/implode_trees.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace {

constexpr uint16_t maxListItems = 2 * implodeMaxSymbols - 1;  // leaves plus packages

// The symbols in the order package-merge takes them: rising count, ties by rising symbol.
void OrderByCount(const uint32_t* counts, uint16_t symbolCount, uint16_t* order) {
    for (uint16_t s = 0; s < symbolCount; ++s) {
        order[s] = s;
    }
    std::sort(order, order + symbolCount, [counts](uint16_t a, uint16_t b) {
        return counts[a] != counts[b] ? counts[a] < counts[b] : a < b;
    });
}

// One entry of the code being assigned: ordered as the readers order them.
struct LengthEntry {
    uint8_t bitLength;
    uint8_t symbol;
};

}  // namespace

// Package-merge: the list of the deepest level holds the leaves (the symbols, lightest first);
// each level above merges the leaves with the packages of the level below (its items paired
// in order). Taking the 2n - 2 lightest items of the top level and, level by level downwards,
// twice as many items as packages were taken, gives each symbol one bit of length for every
// level where it is taken. The result is the cheapest code whose lengths are at most 16 and
// whose 2^-length add up to exactly 1.
void BuildBitLengths(const uint32_t* counts, uint16_t symbolCount, uint8_t* bitLengths) {
    assert(symbolCount >= 2 && symbolCount <= implodeMaxSymbols);
    std::array<uint16_t, implodeMaxSymbols> order{};
    OrderByCount(counts, symbolCount, order.data());
    // isLeaf[level][i]: whether item i of the level's merged list is a leaf (levels 1..15;
    // level 16 holds only leaves).
    std::array<std::array<bool, maxListItems>, implodeMaxBitLength> isLeaf{};
    std::array<uint64_t, maxListItems> below{};
    std::array<uint64_t, maxListItems> merged{};
    uint16_t belowSize = symbolCount;
    for (uint16_t i = 0; i < symbolCount; ++i) {
        below[i] = counts[order[i]];
    }
    for (uint8_t level = implodeMaxBitLength - 1; level >= 1; --level) {
        uint16_t packages = belowSize / 2;
        uint16_t leaf = 0;
        uint16_t package = 0;
        uint16_t size = 0;
        while (leaf < symbolCount || package < packages) {
            uint64_t packageWeight =
                package < packages ? below[2u * package] + below[2u * package + 1u] : UINT64_MAX;
            // A leaf goes first when it weighs no more: ties keep short codes for leaves.
            if (leaf < symbolCount &&
                (package == packages || counts[order[leaf]] <= packageWeight)) {
                merged[size] = counts[order[leaf]];
                isLeaf[level][size] = true;
                ++leaf;
            } else {
                merged[size] = packageWeight;
                isLeaf[level][size] = false;
                ++package;
            }
            ++size;
        }
        below = merged;
        belowSize = size;
    }
    std::fill(bitLengths, bitLengths + symbolCount, uint8_t{0});
    uint16_t taken = static_cast<uint16_t>(2 * symbolCount - 2);
    for (uint8_t level = 1; level <= implodeMaxBitLength; ++level) {
        uint16_t leaves = taken;  // the deepest level holds only leaves
        if (level < implodeMaxBitLength) {
            leaves = static_cast<uint16_t>(
                std::count(isLeaf[level].begin(), isLeaf[level].begin() + taken, true));
        }
        // The leaves of a prefix of a merged list are always the lightest ones.
        for (uint16_t i = 0; i < leaves; ++i) {
            ++bitLengths[order[i]];
        }
        taken = static_cast<uint16_t>(2 * (taken - leaves));
    }
}

uint16_t PackDescription(const uint8_t* bitLengths, uint16_t symbolCount, uint8_t* description) {
    uint16_t size = 0;
    uint16_t s = 0;
    while (s < symbolCount) {
        uint16_t run = 1;
        while (s + run < symbolCount && run < 16 && bitLengths[s + run] == bitLengths[s]) {
            ++run;
        }
        if (description != nullptr) {
            description[size] = static_cast<uint8_t>((bitLengths[s] - 1) | ((run - 1) << 4));
        }
        ++size;
        s = static_cast<uint16_t>(s + run);
    }
    return size;
}

uint16_t DescriptionSize(const uint8_t* bitLengths, uint16_t symbolCount) {
    return PackDescription(bitLengths, symbolCount, nullptr);
}

void AssignCodes(const uint8_t* bitLengths, uint16_t symbolCount, uint16_t* codes) {
    std::array<LengthEntry, implodeMaxSymbols> entries{};
    for (uint16_t s = 0; s < symbolCount; ++s) {
        entries[s] = {bitLengths[s], static_cast<uint8_t>(s)};
    }
    std::sort(entries.begin(), entries.begin() + symbolCount,
              [](const LengthEntry& a, const LengthEntry& b) {
                  return a.bitLength != b.bitLength ? a.bitLength < b.bitLength
                                                    : a.symbol < b.symbol;
              });
    // The code space as 16-bit fractions: each code takes 2^(16 - length) of it, the
    // longest codes from 0 up.
    uint16_t acc = 0;
    uint32_t step = 0;
    uint8_t previous = 0;
    for (uint16_t k = symbolCount; k-- > 0;) {
        acc = static_cast<uint16_t>(acc + step);
        const LengthEntry& entry = entries[k];
        if (entry.bitLength != previous) {
            previous = entry.bitLength;
            step = uint32_t{1} << (16 - previous);
        }
        codes[entry.symbol] = static_cast<uint16_t>(acc >> (16 - entry.bitLength));
    }
}
