// The Voravi dictionary tree: its parent links and child counts, the index of the children,
// the free codes and the partial clear.
#include "creator/shrink/voravi_dictionary.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "creator/stops.h"

VoraviTables voraviTables;

void AllocVoraviTables() {
    VoraviTables& tables = voraviTables;
    uint16_t freeResult = AllocBlock(tables.freeCodesBlock, 15870);
    uint16_t dictionaryResult = AllocBlock(tables.dictionary, 40960);
    if (freeResult != 0 || dictionaryResult != 0) {
        HaltWithError("Not enough memory to allocate LZW data structures!");
    }
    tables.nodes.parentCode = reinterpret_cast<int16_t*>(tables.dictionary);
    tables.nodes.suffixByte = tables.dictionary + 2 * voraviCodeCount;
    tables.nodes.childCount = reinterpret_cast<uint16_t*>(tables.dictionary + 3 * voraviCodeCount);
    tables.freeCodes = reinterpret_cast<uint16_t*>(tables.freeCodesBlock);
    // A freed node keeps its suffixByte; from the start every non-root holds a defined one.
    for (uint16_t code = 256; code < voraviCodeCount; ++code) {
        tables.nodes.suffixByte[code] = 0;
    }
}

void FreeVoraviTables() {
    VoraviTables& tables = voraviTables;
    FreeBlock(tables.dictionary);
    FreeBlock(tables.freeCodesBlock);
    tables.nodes = {};
    tables.freeCodes = nullptr;
}

void ResetDictionary() {
    VoraviTables& tables = voraviTables;
    VoraviNodes& nodes = tables.nodes;
    for (uint16_t code = 0; code < voraviCodeCount; ++code) {
        nodes.parentCode[code] = -1;
        nodes.childCount[code] = 0;
        if (code < 256) {
            nodes.suffixByte[code] = static_cast<uint8_t>(code);
        }
    }
    for (uint16_t position = voraviFirstFree; position < voraviCodeCount; ++position) {
        tables.freeCodes[position - voraviFirstFree] = position;
    }
    tables.nextFreeIndex = voraviFirstFree;
    tables.tableFull = false;
    tables.indexSlots.fill(-1);
    tables.hiddenCount = 0;
}

int16_t FindChild(int16_t parent, uint8_t byte) {
    return voraviTables.indexSlots[IndexSlot(parent, byte)];
}

void AddEntry(int16_t parent, uint8_t byte) {
    AddEntryInSlot(parent, byte, IndexSlot(parent, byte));
}

void PruneLeaves(const uint16_t* leaves, uint32_t count) {
    VoraviNodes& nodes = voraviTables.nodes;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t leaf = leaves[i];
        assert(nodes.parentCode[leaf] != -1 && nodes.childCount[leaf] == 0);
        --nodes.childCount[nodes.parentCode[leaf]];
        nodes.parentCode[leaf] = -1;
    }
}

void RebuildIndex(const uint16_t* codes, uint32_t count) {
    VoraviTables& tables = voraviTables;
    const VoraviNodes& nodes = tables.nodes;
    tables.indexSlots.fill(-1);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t code = codes[i];
        uint32_t slot = IndexHome(nodes.parentCode[code], nodes.suffixByte[code]);
        while (tables.indexSlots[slot] != -1) {
            slot = (slot + 1) & (voraviIndexSize - 1);
        }
        tables.indexSlots[slot] = static_cast<int16_t>(code);
    }
    // The hidden codes that stay, oldest first: each one whose byte no older child of its parent
    // has any more is the first on its list with it now.
    uint16_t stillHidden = 0;
    for (uint16_t i = 0; i < tables.hiddenCount; ++i) {
        uint16_t code = tables.hiddenCodes[i];
        if (nodes.parentCode[code] == -1) {
            continue;  // freed
        }
        uint32_t slot = IndexSlot(nodes.parentCode[code], nodes.suffixByte[code]);
        if (tables.indexSlots[slot] == -1) {
            tables.indexSlots[slot] = static_cast<int16_t>(code);
        } else {
            tables.hiddenCodes[stillHidden++] = code;
        }
    }
    tables.hiddenCount = stillHidden;
}

// The leaves are listed first, all of them before the tree changes, so a node that loses its
// last child in this clear is no leaf; no walk goes down the tree, so a chain of 7935 levels
// costs no more than a wide tree. The list is made in the free list's first positions, whose
// codes are handed out or dropped, and moved to its end.
void PartialClear() {
    VoraviTables& tables = voraviTables;
    const VoraviNodes& nodes = tables.nodes;
    // Each code is written to both lists and counted in the one it belongs to, if any: which
    // codes are leaves follows no pattern, so no branch depends on it.
    uint16_t* leaves = tables.freeCodes;
    std::array<uint16_t, voraviCodeCount - voraviFirstFree> kept;  // in use after the clear
    uint32_t leafCount = 0;
    uint32_t keptCount = 0;
    for (uint32_t code = voraviFirstFree; code < voraviCodeCount; ++code) {
        uint32_t inUse = nodes.parentCode[code] != -1 ? 1u : 0u;
        uint32_t leaf = inUse & (nodes.childCount[code] == 0 ? 1u : 0u);
        leaves[leafCount] = static_cast<uint16_t>(code);
        leafCount += leaf;
        kept[keptCount] = static_cast<uint16_t>(code);
        keptCount += inUse ^ leaf;
    }
    // A hidden code stays only with children of its own, and no lookup finds it to give it any:
    // only an AddEntry made under it directly can, never the compressor itself. It comes off
    // the list, to be indexed after the others.
    for (uint16_t i = 0; i < tables.hiddenCount; ++i) {
        uint16_t code = tables.hiddenCodes[i];
        uint16_t* end = kept.data() + keptCount;
        uint16_t* at = std::lower_bound(kept.data(), end, code);
        if (at != end && *at == code) {
            std::copy(at + 1, end, at);
            --keptCount;
        }
    }
    PruneLeaves(leaves, leafCount);
    RebuildIndex(kept.data(), keptCount);
    // The freed codes in ascending order at the end of the list, the lowest handed out first.
    tables.nextFreeIndex = static_cast<uint16_t>(voraviCodeCount - leafCount);
    std::memmove(tables.freeCodes + (tables.nextFreeIndex - voraviFirstFree), leaves,
                 leafCount * sizeof(uint16_t));
    if (tables.nextFreeIndex < voraviCodeCount) {
        tables.tableFull = false;
    }
}
