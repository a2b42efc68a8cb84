// The Unimplode tables, the Shannon-Fano trees and the decoder.
#include "extractor/decode/unimplode.h"

#include <array>
#include <cstring>

#include "extractor/archive_reader.h"
#include "extractor/decode/window.h"
#include "extractor/stops.h"
#include "platform/console.h"

UnimplodeTables unimplodeTables;
UnimplodeLookup unimplodeLookup;

namespace {

// The block of 256 tree entries is asked for as 4 bytes an entry, their size with the code.
constexpr uint16_t treeEntryBlockSize = 1024;
static_assert(256 * sizeof(TreeEntry) <= treeEntryBlockSize);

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
            entries[tables.entryCount] = {bitLength, tables.entryCount};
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
        uint16_t code = static_cast<uint16_t>(acc >> (16 - entry.bitLength));  // right-aligned
        InsertCode(tree, code, entry.bitLength, entry.symbol);
    }
    return true;
}

}  // namespace

bool AllocUnimplodeTables() {
    UnimplodeTables& tables = unimplodeTables;
    uint16_t flags = currentEntry.flags;
    window.windowSize = (flags & flagImplodeLargeWindow) != 0 ? 8192 : 4096;
    tables.treeCount = (flags & flagImplodeLiteralTree) != 0 ? 3 : 2;
    tables.minMatch = tables.treeCount;
    tables.badCodeEndsReading = false;
    tables.readingFailed = false;
    bool obtained = AllocTree(tables.distanceTree);
    obtained = AllocTree(tables.lengthTree) && obtained;
    if (tables.treeCount == 3) {
        obtained = AllocTree(tables.literalTree) && obtained;
    }
    obtained = ReserveArena(window.reservedBlock, window.windowSize) == 0 && obtained;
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
    FreeBlock(window.reservedBlock);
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

namespace {

// The lookup of `tree`, derived from the tree itself, so that it can never disagree with the
// walk.
void FillLookup(const ShannonFanoTree& tree, SymbolLookup& table) {
    table.entries.fill(0);
    struct Step {
        int16_t node;
        uint32_t depth;   // bits taken to reach it
        uint32_t prefix;  // those bits, the first in bit 0
    };
    std::array<Step, 2 * lookupBits + 2> stack{};
    size_t top = 0;
    stack[top++] = {tree.root, 0, 0};
    while (top > 0) {
        Step step = stack[--top];
        if (step.node == -1 || step.depth > lookupBits) {
            continue;
        }
        if (step.node <= tree.limit) {
            uint16_t entry =
                static_cast<uint16_t>((static_cast<uint32_t>(step.node) << 5) | step.depth);
            for (uint32_t i = step.prefix; i < table.entries.size(); i += 1u << step.depth) {
                table.entries[i] = entry;
            }
            continue;
        }
        if (step.depth == lookupBits) {
            continue;  // a longer code: the exact path
        }
        const TreeNode& node = tree.nodes[step.node];
        stack[top++] = {node.zeroChild, step.depth + 1, step.prefix};
        stack[top++] = {node.oneChild, step.depth + 1, step.prefix | (1u << step.depth)};
    }
}

// The widest element the fast path decodes from one refill: a copy's flag bit, 7 low bits of
// its distance, a distance code and a length code of at most lookupBits each, and the extra
// length byte.
constexpr uint32_t widestImplodeElement = 1 + 7 + lookupBits + lookupBits + 8;
static_assert(widestImplodeElement < FastBits::refillBits, "one element between two refills");

struct ImplodeShape {
    bool literalsCoded;
    uint32_t lowBits;  // raw low bits of a distance: 7 with the 8K dictionary, else 6
    uint32_t minMatch;
    uint32_t size;  // uncompressedSize, unsigned: an entry of 2 GiB or more is decoded too
};

// Literals and copies on the fast path while it may run, from the exact state and back to
// it: each element whole, and an element that the tables do not decode outright left for the
// exact path. One instance per variant, so that its masks and shifts are constants.
template <bool literalsCoded, uint32_t lowBits>
void RunFastElements(BitCursor& bits, WindowCursor& cursor, const ImplodeShape& shape) {
    EntryBytes input = AvailableEntryBytes();
    if (!FastBits::CanEnter(bits, input)) {
        return;
    }
    FastBits fast = FastBits::Enter(bits, input);
    OutputCursor output = cursor.output;
    uint8_t* started = output.out;
    int64_t budget = int64_t{shape.size} - static_cast<uint32_t>(output.Count());
    const uint16_t* literal = unimplodeLookup.literal.entries.data();
    const uint16_t* length = unimplodeLookup.length.entries.data();
    const uint16_t* distance = unimplodeLookup.distance.entries.data();
    constexpr uint32_t mask = (1u << lookupBits) - 1;
    while (fast.CanRefill() && output.out - started < budget) {
        fast.Refill();
        uint64_t b = fast.bits;
        if ((b & 1) != 0) {
            uint32_t symbol;
            if constexpr (literalsCoded) {
                uint32_t entry = literal[(b >> 1) & mask];
                if (entry == 0) {
                    break;
                }
                symbol = entry >> 5;
                fast.Skip(1 + (entry & 31));
            } else {
                symbol = static_cast<uint32_t>(b >> 1) & 0xFF;
                fast.Skip(9);
            }
            *output.out++ = static_cast<uint8_t>(symbol);
        } else {
            uint32_t low = static_cast<uint32_t>(b >> 1) & ((1u << lowBits) - 1);
            uint32_t at = 1 + lowBits;
            uint32_t high = distance[(b >> at) & mask];
            if (high == 0) {
                break;
            }
            at += high & 31;
            uint32_t lengthEntry = length[(b >> at) & mask];
            if (lengthEntry == 0) {
                break;
            }
            at += lengthEntry & 31;
            uint32_t copyLength = lengthEntry >> 5;
            if (copyLength == 63) {
                copyLength += static_cast<uint32_t>(b >> at) & 0xFF;
                at += 8;
            }
            fast.Skip(at);
            constexpr uint32_t distanceMask = DistanceMask(lowBits);
            uint32_t copyDistance = ((((high >> 5) << lowBits) | low) & distanceMask) + 1;
            copyLength += shape.minMatch;
            CopyFromHistory(output.out, copyDistance, copyLength);
            output.out += copyLength;
        }
        if (output.out >= output.blockEnd) [[unlikely]] {
            output.EndElement();
            started = output.out;
            budget = int64_t{shape.size} - static_cast<uint32_t>(output.Count());
        }
    }
    fast.Leave(bits);
    cursor.output = output;
}

// One literal or copy on the exact path; false when the data end first or a bad code ends
// the reading.
bool DecodeElement(BitCursor& bits, WindowCursor& output, const ImplodeShape& shape) {
    const UnimplodeTables& tables = unimplodeTables;
    int16_t flag = bits.ReadOne();
    if (flag < 0) {
        return false;
    }
    if (flag != 0) {
        int16_t literal =
            shape.literalsCoded ? DecodeSymbol(bits, tables.literalTree) : bits.ReadShort(8);
        if (literal < 0) {
            return false;
        }
        output.Put(static_cast<uint8_t>(literal));
        output.EndElement();
        return true;
    }
    int16_t low = bits.ReadShort(static_cast<uint8_t>(shape.lowBits));
    if (low < 0) {
        return false;
    }
    int16_t high = DecodeSymbol(bits, tables.distanceTree);
    if (high < 0) {
        return false;
    }
    uint32_t distance =
        ((static_cast<uint32_t>(high) << shape.lowBits) | static_cast<uint32_t>(low)) &
        DistanceMask(shape.lowBits);
    int16_t length = DecodeSymbol(bits, tables.lengthTree);
    if (length < 0) {
        return false;
    }
    if (length == 63) {
        int16_t extra = bits.ReadShort(8);
        if (extra < 0) {
            return false;
        }
        length = static_cast<int16_t>(length + extra);
    }
    // 1..windowSize back; the whole copy is written even past uncompressedSize.
    output.Copy(distance + 1u, static_cast<uint32_t>(length) + shape.minMatch);
    output.EndElement();
    return true;
}

}  // namespace

void UnimplodeReading() {
    UnimplodeTables& tables = unimplodeTables;
    // The trees use up their bytes even when nothing is decoded after them.
    if (!ReadTrees()) {
        return;
    }
    ResetWindow();
    ImplodeShape shape{};
    shape.size = static_cast<uint32_t>(currentEntry.uncompressedSize);
    shape.literalsCoded = tables.treeCount == 3;
    // A distance is its raw low bits, then its tree-coded high bits: 6 + 6 bits with the
    // 4K dictionary, 7 + 6 with the 8K one.
    shape.lowBits = window.windowSize == 8192 ? 7 : 6;
    shape.minMatch = tables.minMatch;
    const bool fast = decoderPaths.fast;
    if (fast) {
        if (shape.literalsCoded) {
            FillLookup(tables.literalTree, unimplodeLookup.literal);
        }
        FillLookup(tables.lengthTree, unimplodeLookup.length);
        FillLookup(tables.distanceTree, unimplodeLookup.distance);
    }
    auto runFast =
        shape.literalsCoded
            ? (shape.lowBits == 7 ? RunFastElements<true, 7> : RunFastElements<true, 6>)
            : (shape.lowBits == 7 ? RunFastElements<false, 7> : RunFastElements<false, 6>);
    BitCursor bits = BitCursor::Load();
    WindowCursor output = WindowCursor::Load();
    // Every field is checked for the end of the data: nothing is written that they did not
    // produce.
    while (static_cast<uint32_t>(output.Count()) < shape.size) {
        if (fast) {
            runFast(bits, output, shape);
            if (static_cast<uint32_t>(output.Count()) >= shape.size) {
                break;
            }
        }
        if (!DecodeElement(bits, output, shape)) {
            break;
        }
    }
    output.Store();
    bits.Store();
}
