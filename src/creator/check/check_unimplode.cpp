// The check's decoder of imploded data.
#include "creator/check/check_unimplode.h"

#include <algorithm>
#include <array>
#include <cstring>

CheckUnimplodeTables checkUnimplodeTables;

namespace {

constexpr int32_t emptyLink = -1;

struct Variant {
    bool literalTree;
    uint8_t lowBits;  // the raw low bits of distance - 1 before the coded high ones
    uint8_t minMatch;
};

constexpr int32_t SymbolLink(uint16_t symbol) {
    return -2 - static_cast<int32_t>(symbol);
}

// Hangs `symbol` below the path of `code`, its first bit (the most significant) at the root.
// False when the path runs into a symbol or ends on a link that is taken.
bool InsertCode(CheckTree& tree, uint16_t code, uint8_t bitLength, uint16_t symbol) {
    size_t node = 0;
    for (int bit = bitLength - 1; bit >= 0; --bit) {
        size_t at = 2 * node + ((uint32_t{code} >> bit) & 1u);
        int32_t link = tree.links[at];
        if (bit == 0) {
            if (link != emptyLink) {
                return false;
            }
            tree.links[at] = SymbolLink(symbol);
            return true;
        }
        if (link == emptyLink) {
            link = static_cast<int32_t>(tree.links.size() / 2);
            tree.links[at] = link;
            tree.links.resize(tree.links.size() + 2, emptyLink);
        } else if (link < 0) {
            return false;
        }
        node = static_cast<size_t>(link);
    }
    return false;
}

// The entries of `fast` below `node`, which the bits of `path` (depth of them) lead to.
void FillFast(CheckTree& tree, size_t node, uint32_t path, uint32_t depth) {
    for (uint32_t bit = 0; bit < 2; ++bit) {
        int32_t link = tree.links[2 * node + bit];
        uint32_t next = path | bit << depth;
        if (link < emptyLink) {
            uint16_t entry =
                static_cast<uint16_t>((-2 - link) << 5 | static_cast<int32_t>(depth + 1));
            for (uint32_t rest = 0; rest < 1u << (checkFastBits - depth - 1); ++rest) {
                tree.fast[next | rest << (depth + 1)] = entry;
            }
        } else if (link > emptyLink && depth + 1 < checkFastBits) {
            FillFast(tree, static_cast<size_t>(link), next, depth + 1);
        }
    }
}

// A description: a byte n, then n + 1 bytes of (symbols - 1) << 4 | (bit length - 1), the
// symbols numbered from 0 in order. Sorted by bit length, equal ones by symbol, the entries
// get codes counted up from 0 at the last one, in steps of 2^(16 - length).
bool ReadTree(CheckedBits& bits, CheckTree& tree, uint16_t symbolCount, std::string& why) {
    std::array<uint8_t, 256> bitLengths{};
    int32_t count = bits.Read(8);
    if (count < 0) {
        why = "they end inside a tree's description";
        return false;
    }
    uint16_t described = 0;
    for (int32_t i = 0; i <= count; ++i) {
        int32_t field = bits.Read(8);
        if (field < 0) {
            why = "they end inside a tree's description";
            return false;
        }
        for (int32_t j = 0; j <= field >> 4; ++j) {
            if (described == symbolCount) {
                why = "a tree's description has more than its " + std::to_string(symbolCount) +
                      " symbols";
                return false;
            }
            bitLengths[described++] = static_cast<uint8_t>((field & 15) + 1);
        }
    }
    if (described != symbolCount) {
        why = "a tree's description has " + std::to_string(described) + " of its " +
              std::to_string(symbolCount) + " symbols";
        return false;
    }
    std::array<uint16_t, 256> order{};
    for (uint16_t s = 0; s < symbolCount; ++s) {
        order[s] = s;
    }
    std::stable_sort(order.begin(), order.begin() + symbolCount,
                     [&](uint16_t a, uint16_t b) { return bitLengths[a] < bitLengths[b]; });
    tree.links.assign(2, emptyLink);
    uint32_t code = 0;
    uint32_t step = 0;
    uint8_t previous = 0;
    for (int k = symbolCount - 1; k >= 0; --k) {
        uint16_t symbol = order[static_cast<size_t>(k)];
        uint8_t length = bitLengths[symbol];
        code += step;
        if (length != previous) {
            previous = length;
            step = 1u << (16 - length);
        }
        if (code > 0xFFFFu ||
            !InsertCode(tree, static_cast<uint16_t>(code >> (16 - length)), length, symbol)) {
            why = "a tree's codes collide";
            return false;
        }
    }
    tree.fast.assign(size_t{1} << checkFastBits, 0);
    FillFast(tree, 0, 0, 0);
    return true;
}

// The next symbol, -1 at the end of the data, -2 for bits that lead to no symbol.
int32_t DecodeSymbol(CheckedBits& bits, const CheckTree& tree) {
    uint32_t held = 0;
    uint16_t entry = tree.fast[bits.Peek(checkFastBits, held)];
    if (entry != 0 && (entry & 31u) <= held) {
        bits.Skip(entry & 31u);
        return entry >> 5;
    }
    const int32_t* const links = tree.links.data();
    size_t node = 0;
    for (;;) {
        int32_t bit = bits.Read(1);
        if (bit < 0) {
            return -1;
        }
        int32_t link = links[2 * node + static_cast<size_t>(bit)];
        if (link == emptyLink) {
            return -2;
        }
        if (link < 0) {
            return -2 - link;
        }
        node = static_cast<size_t>(link);
    }
}

bool Failed(std::string& why, int32_t symbol) {
    why =
        symbol == -1 ? "they end before the file's last byte" : "they hold a code that no tree has";
    return false;
}

}  // namespace

bool CheckImplodedData(CheckedBits& bits, uint16_t flags, uint32_t size, std::string& why) {
    CheckUnimplodeTables& tables = checkUnimplodeTables;
    const Variant variant = flags == 0 ? Variant{false, 6, 2} : Variant{true, 7, 3};
    if ((variant.literalTree && !ReadTree(bits, tables.literals, 256, why)) ||
        !ReadTree(bits, tables.lengths, 64, why) || !ReadTree(bits, tables.distances, 64, why)) {
        return false;
    }
    CheckedOutput& output = checkedOutput;
    uint8_t* const ring = output.ring.data();
    uint64_t count = output.count;
    while (count < size) {
        // Most elements at once: where 32 bits are held and each code of the element is one
        // of the short ones, its fields come straight from the bits peeked (at most 1 + 7 +
        // 10 + 10 of them). Any other element is read field by field.
        uint32_t held = 0;
        uint32_t peek = bits.Peek(32, held);
        int32_t low = -1;
        int32_t high = -1;
        int32_t length = -1;
        bool read = false;
        if (held == 32) {
            if ((peek & 1u) != 0) {
                uint32_t entry = variant.literalTree
                                     ? tables.literals.fast[(peek >> 1) & checkFastMask]
                                     : ((peek >> 1) & 255u) << 5 | 8u;
                if (entry != 0) {
                    bits.Skip(1 + (entry & 31u));
                    ring[count++ & checkedRingMask] = static_cast<uint8_t>(entry >> 5);
                    EndCheckedElement(count);
                    continue;
                }
            } else {
                uint32_t at = 1 + variant.lowBits;
                uint32_t distanceEntry = tables.distances.fast[(peek >> at) & checkFastMask];
                at += distanceEntry & 31u;
                uint32_t lengthEntry = tables.lengths.fast[(peek >> at) & checkFastMask];
                if (distanceEntry != 0 && lengthEntry != 0) {
                    bits.Skip(at + (lengthEntry & 31u));
                    low = static_cast<int32_t>((peek >> 1) & ((1u << variant.lowBits) - 1u));
                    high = static_cast<int32_t>(distanceEntry >> 5);
                    length = static_cast<int32_t>(lengthEntry >> 5);
                    read = true;
                }
            }
        }
        if (!read) {
            int32_t flag = bits.Read(1);
            if (flag < 0) {
                return Failed(why, -1);
            }
            if (flag == 1) {
                int32_t literal =
                    variant.literalTree ? DecodeSymbol(bits, tables.literals) : bits.Read(8);
                if (literal < 0) {
                    return Failed(why, literal);
                }
                ring[count++ & checkedRingMask] = static_cast<uint8_t>(literal);
                EndCheckedElement(count);
                continue;
            }
            low = bits.Read(variant.lowBits);
            high = low < 0 ? -1 : DecodeSymbol(bits, tables.distances);
            length = high < 0 ? high : DecodeSymbol(bits, tables.lengths);
        }
        if (length == 63) {
            int32_t extra = bits.Read(8);
            length = extra < 0 ? -1 : length + extra;
        }
        if (length < 0) {
            return Failed(why, length);
        }
        uint32_t distance =
            ((static_cast<uint32_t>(high) << variant.lowBits) | static_cast<uint32_t>(low)) + 1;
        uint32_t copied = static_cast<uint32_t>(length) + variant.minMatch;
        if (count + copied > size) {
            why = "a copy goes past the file's " + std::to_string(size) + " bytes";
            return false;
        }
        if (distance > count) {
            why = "a copy reaches back before the first byte";
            return false;
        }
        uint32_t to = static_cast<uint32_t>(count & checkedRingMask);
        uint32_t from = static_cast<uint32_t>((count - distance) & checkedRingMask);
        if (distance >= 8 && to + copied + 8 <= checkedRingSize &&
            from + copied + 8 <= checkedRingSize) {
            // Eight at a time, each eight made before they are read: the up to 7 bytes
            // past the copy are written over again before the CRC-32 takes them.
            for (uint32_t i = 0; i < copied; i += 8) {
                std::memcpy(ring + to + i, ring + from + i, 8);
            }
            count += copied;
        } else {
            // The copy may overlap the bytes it makes, or wrap round the ring: byte by
            // byte, each from distance back.
            for (uint32_t i = 0; i < copied; ++i, ++count) {
                ring[count & checkedRingMask] = ring[(count - distance) & checkedRingMask];
            }
        }
        EndCheckedElement(count);
    }
    output.count = count;
    if (!bits.Taken()) {
        why = "bytes are left after the file's last byte";
        return false;
    }
    return true;
}
