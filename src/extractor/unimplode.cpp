// The Unimplode tables, the Shannon-Fano trees and the decoder.
#include "extractor/unimplode.h"

#include <cstring>

#include "extractor/archive_reader.h"
#include "extractor/stops.h"
#include "extractor/window.h"
#include "platform/console.h"

UnimplodeTables unimplodeTables;

namespace {

constexpr uint16_t treeEntryBlockSize = 256 * sizeof(TreeEntry);

[[noreturn]] void AmbiguousTree() {
    WriteConsole("\r\n");
    FatalError("Ambiguous Shannon-Fano decode tree encountered!");
}

uint16_t TreeBlockSize(const ShannonFanoTree& tree) {
    return static_cast<uint16_t>(static_cast<uint16_t>(tree.root + 1) * sizeof(TreeNode));
}

// Every link empty: all bytes FFh make every 16-bit link -1.
void EmptyTree(ShannonFanoTree& tree) {
    if (tree.block != nullptr) {
        std::memset(tree.block, 0xFF, TreeBlockSize(tree));
    }
}

bool AllocTree(ShannonFanoTree& tree) {
    if (AllocBlock(tree.block, TreeBlockSize(tree)) != 0) {
        return false;
    }
    tree.nodes = reinterpret_cast<TreeNode*>(tree.block);
    EmptyTree(tree);
    return true;
}

bool ComesAfter(const TreeEntry& a, const TreeEntry& b) {
    return a.bitLength != b.bitLength ? a.bitLength > b.bitLength : a.symbol > b.symbol;
}

// Entries first..last by rising bitLength, equal lengths by rising symbol: passes of
// neighbour exchanges until one swaps nothing.
void SortTreeEntries(uint16_t first, uint16_t last) {
    TreeEntry* entries = unimplodeTables.treeEntries;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (uint16_t k = first; k < last; ++k) {
            if (ComesAfter(entries[k], entries[k + 1])) {
                TreeEntry held = entries[k];
                entries[k] = entries[k + 1];
                entries[k + 1] = held;
                swapped = true;
            }
        }
    }
}

// Hangs `symbol` below the path of `code`, most significant bit first, making the internal
// nodes the path lacks. A path through a symbol, a taken last link, or a node number at or
// below the limit (the tree is out of room) makes the tree ambiguous.
void InsertCode(ShannonFanoTree& tree, uint16_t code, uint8_t bitLength, uint8_t symbol) {
    TreeNode* nodes = tree.nodes;
    int16_t node = tree.root;
    for (int p = bitLength - 1; p >= 1; --p) {
        if (node <= tree.limit) {
            AmbiguousTree();
        }
        int16_t& link = ((code >> p) & 1) != 0 ? nodes[node].oneChild : nodes[node].zeroChild;
        if (link == -1) {
            link = tree.nextNode;
            --tree.nextNode;
        }
        node = link;
    }
    if (node <= tree.limit) {
        AmbiguousTree();
    }
    int16_t& link = (code & 1) != 0 ? nodes[node].oneChild : nodes[node].zeroChild;
    if (link != -1) {
        AmbiguousTree();
    }
    link = symbol;
}

// One tree description: a count byte n, then n + 1 bytes of (symbols - 1) << 4 | (bit
// length - 1), symbols numbered from 0 in the order given. The longest codes get the lowest
// values from 0 up; with lengths that fill the code space the shortest code of the lowest
// symbol is all ones.
// False when the data end inside the description.
bool ReadTree(ShannonFanoTree& tree) {
    UnimplodeTables& tables = unimplodeTables;
    TreeEntry* entries = tables.treeEntries;
    tables.entryCount = 0;
    tree.nextNode = static_cast<int16_t>(tree.root - 1);
    int16_t count = ReadBits(8);
    if (count < 0) {
        return false;
    }
    uint16_t byteCount = static_cast<uint16_t>(count + 1);
    uint16_t described = 0;
    const uint16_t capacity = static_cast<uint16_t>(tree.limit + 1);
    for (uint16_t i = 0; i < byteCount; ++i) {
        int16_t field = ReadBits(8);
        if (field < 0) {
            return false;
        }
        uint8_t d = static_cast<uint8_t>(field);
        uint8_t bitLength = static_cast<uint8_t>((d & 15) + 1);
        uint8_t symbols = static_cast<uint8_t>((d >> 4) + 1);
        for (uint8_t j = 0; j < symbols; ++j) {
            // A symbol above the limit would be taken for a node number outside the tree.
            if (described == capacity) {
                AmbiguousTree();
            }
            entries[tables.entryCount] = {bitLength, tables.entryCount, 0};
            ++tables.entryCount;
            ++described;
        }
    }
    uint8_t last = static_cast<uint8_t>(tables.entryCount - 1);  // 256 entries give 255
    SortTreeEntries(0, last);
    uint16_t acc = 0;
    uint16_t step = 0;
    uint8_t previous = 0;
    for (int k = last; k >= 0; --k) {
        TreeEntry& entry = entries[k];
        acc = static_cast<uint16_t>(acc + step);
        if (entry.bitLength != previous) {
            previous = entry.bitLength;
            step = static_cast<uint16_t>(1u << (16 - previous));
        }
        entry.code = static_cast<uint16_t>(acc >> (16 - entry.bitLength));
        InsertCode(tree, entry.code, entry.bitLength, entry.symbol);
    }
    return true;
}

}  // namespace

bool AllocUnimplodeTables() {
    UnimplodeTables& tables = unimplodeTables;
    uint16_t flags = currentEntry.flags;
    window.windowSize = (flags & 0x0002) != 0 ? 8192 : 4096;
    tables.treeCount = (flags & 0x0004) != 0 ? 3 : 2;
    tables.minMatch = tables.treeCount;
    tables.badCodeEndsReading = false;
    tables.readingFailed = false;
    bool obtained = AllocTree(tables.distanceTree);
    obtained = AllocTree(tables.lengthTree) && obtained;
    if (tables.treeCount == 3) {
        obtained = AllocTree(tables.literalTree) && obtained;
    }
    obtained = AllocBlock(window.window, window.windowSize) == 0 && obtained;
    obtained = AllocBlock(tables.entryBlock, treeEntryBlockSize) == 0 && obtained;
    tables.treeEntries = reinterpret_cast<TreeEntry*>(tables.entryBlock);
    if (!obtained) {
        FreeUnimplodeTables();
    }
    return obtained;
}

void FreeUnimplodeTables() {
    UnimplodeTables& tables = unimplodeTables;
    FreeBlock(tables.entryBlock);
    FreeBlock(window.window);
    FreeBlock(tables.literalTree.block);
    FreeBlock(tables.distanceTree.block);
    FreeBlock(tables.lengthTree.block);
    tables = {};
}

void StartUnimplodeReading(uint8_t minMatch, bool badCodeEndsReading) {
    UnimplodeTables& tables = unimplodeTables;
    EmptyTree(tables.literalTree);
    EmptyTree(tables.lengthTree);
    EmptyTree(tables.distanceTree);
    tables.minMatch = minMatch;
    tables.badCodeEndsReading = badCodeEndsReading;
    tables.readingFailed = false;
}

int16_t MeetBadCode() {
    UnimplodeTables& tables = unimplodeTables;
    if (!tables.badCodeEndsReading) {
        StopAtBadCode();
    }
    tables.readingFailed = true;
    return -1;
}

void StopAtBadCode() {
    WriteConsole("\r\n");
    FatalError("Bad Shannon-Fano code encountered in file!");
}

bool ReadTrees() {
    UnimplodeTables& tables = unimplodeTables;
    if (tables.treeCount == 3 && !ReadTree(tables.literalTree)) {
        return false;
    }
    return ReadTree(tables.lengthTree) && ReadTree(tables.distanceTree);
}

void Unimplode() {
    UnimplodeTables& tables = unimplodeTables;
    // The trees use up their bytes even when nothing is decoded after them.
    if (!ReadTrees()) {
        return;
    }
    ResetWindow();
    const int32_t size = currentEntry.uncompressedSize;
    const bool literalsCoded = tables.treeCount == 3;
    // A distance is its raw low bits, then its tree-coded high bits: 6 + 6 bits with the
    // 4K dictionary, 7 + 6 with the 8K one.
    const uint8_t lowBits = window.windowSize == 8192 ? 7 : 6;
    const uint16_t distanceMask = static_cast<uint16_t>(window.windowSize - 1);
    const uint8_t minMatch = tables.minMatch;
    BitCursor bits = BitCursor::Load();
    WindowCursor output = WindowCursor::Load();
    // Every field is checked for the end of the data: nothing is written that they did not
    // produce.
    while (output.Count() < size) {
        int16_t flag = bits.ReadOne();
        if (flag < 0) {
            break;
        }
        if (flag != 0) {
            int16_t literal =
                literalsCoded ? DecodeSymbol(bits, tables.literalTree) : bits.ReadShort(8);
            if (literal < 0) {
                break;
            }
            output.Put(static_cast<uint8_t>(literal));
            output.EndElement();
            continue;
        }
        int16_t low = bits.ReadShort(lowBits);
        if (low < 0) {
            break;
        }
        int16_t high = DecodeSymbol(bits, tables.distanceTree);
        if (high < 0) {
            break;
        }
        uint16_t distance = static_cast<uint16_t>(((high << lowBits) | low) & distanceMask);
        int16_t length = DecodeSymbol(bits, tables.lengthTree);
        if (length < 0) {
            break;
        }
        if (length == 63) {
            int16_t extra = bits.ReadShort(8);
            if (extra < 0) {
                break;
            }
            length = static_cast<int16_t>(length + extra);
        }
        length = static_cast<int16_t>(length + minMatch);
        // 1..windowSize back; the whole copy is written even past uncompressedSize.
        output.Copy(distance + 1u, static_cast<uint16_t>(length));
        output.EndElement();
    }
    output.Store();
    bits.Store();
}
