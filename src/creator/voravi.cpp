// The Voravi dictionary tree, its partial clear and the code stream.
#include "creator/voravi.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "creator/archive_output.h"
#include "creator/stops.h"

VoraviTables voraviTables;
VoraviState voraviState;

namespace {

// The walk of a child list by its links: the first node with that byte, or -1.
inline int16_t WalkChildList(const VoraviNodes& nodes, int16_t parent, uint8_t byte) {
    for (int16_t child = nodes.firstChild[parent]; child != -1; child = nodes.nextSibling[child]) {
        if (nodes.suffixByte[child] == byte) {
            return child;
        }
    }
    return -1;
}

// The walk on from the node after `from`, the last one a mirror holds.
inline int16_t WalkOn(const VoraviNodes& nodes, int16_t from, uint8_t byte) {
    for (int16_t child = nodes.nextSibling[from]; child != -1; child = nodes.nextSibling[child]) {
        if (nodes.suffixByte[child] == byte) {
            return child;
        }
    }
    return -1;
}

// The index of the first of the eight bytes of word that equals byte, or 8 for none. The
// lowest flagged byte is always a true match: a borrow only runs upward from a zero byte.
inline uint32_t FirstEqualByte(uint64_t word, uint8_t byte) {
    constexpr uint64_t ones = 0x0101010101010101u;
    uint64_t x = word ^ (ones * byte);
    uint64_t zeros = (x - ones) & ~x & (ones << 7);
    return zeros == 0 ? 8u : static_cast<uint32_t>(std::countr_zero(zeros)) / 8u;
}

// A list is scanned in its mirror first and by its links past it; either way the answer is
// the first node in list order with that byte, duplicates included.
inline int16_t LookUpChild(const VoraviNodes& nodes, int16_t parent, uint8_t byte) {
    const VoraviTables& tables = voraviTables;
    uint16_t p = static_cast<uint16_t>(parent);
    int16_t child = -1;
    if (p < 256) {
        const VoraviRootList& list = tables.rootLists[p];
        uint16_t count = tables.rootListCount[p];
        size_t mirrored = count < voraviRootMirrorSize ? count : voraviRootMirrorSize;
        const void* found = std::memchr(list.bytes.data(), byte, mirrored);
        if (found != nullptr) {
            child = list.codes[static_cast<size_t>(static_cast<const uint8_t*>(found) -
                                                   list.bytes.data())];
        } else if (count == voraviRootListLonger) {
            child = WalkOn(nodes, list.codes[voraviRootMirrorSize - 1], byte);
        }
    } else {
        uint32_t count = tables.nodeListCount[p];
        uint64_t word = 0;
        std::memcpy(&word, tables.nodeLists[p].bytes.data(), voraviNodeMirrorSize);
        uint32_t at = FirstEqualByte(word, byte);
        if (at < count && at < voraviNodeMirrorSize) {
            child = tables.nodeLists[p].codes[at];
        } else if (count == voraviNodeListLonger) {
            child = WalkOn(nodes, tables.nodeLists[p].codes[voraviNodeMirrorSize - 1], byte);
        }
    }
    assert(child == WalkChildList(nodes, parent, byte));
    return child;
}

// The code joins the bits still pending in bitBuffer, and every whole byte goes out.
inline void PutCodeInline(int16_t code) {
    VoraviState& state = voraviState;
    if (code == -1) {
        if (state.bitCount > 0) {
            PutArchiveByte(state.bitBuffer);
        }
        return;
    }
    uint32_t bits = static_cast<uint16_t>(code) & ((1u << state.codeWidth) - 1u);
    uint32_t pending = state.bitBuffer | (bits << state.bitCount);
    uint32_t pendingCount = uint32_t{state.bitCount} + state.codeWidth;
    while (pendingCount >= 8) {
        PutArchiveByte(static_cast<uint8_t>(pending));
        pending >>= 8;
        pendingCount -= 8;
    }
    state.bitBuffer = static_cast<uint8_t>(pending);
    state.bitCount = static_cast<uint8_t>(pendingCount);
}

// The next free code goes at the end of parent's list, of its last link and of its mirror.
inline void AddEntryInline(int16_t parent, uint8_t byte) {
    VoraviState& state = voraviState;
    VoraviTables& tables = voraviTables;
    VoraviNodes& nodes = tables.nodes;
    if (state.nextFreeIndex < voraviCodeCount) {
        int16_t code =
            static_cast<int16_t>(tables.freeCodes[state.nextFreeIndex - voraviFirstFree]);
        ++state.nextFreeIndex;
        nodes.firstChild[code] = -1;
        nodes.nextSibling[code] = -1;
        nodes.suffixByte[code] = byte;
        uint16_t p = static_cast<uint16_t>(parent);
        if (nodes.firstChild[parent] == -1) {
            nodes.firstChild[parent] = code;
        } else {
            int16_t last = tables.lastChild[p];
            assert(nodes.nextSibling[last] == -1);
            nodes.nextSibling[last] = code;
        }
        tables.lastChild[p] = code;
        tables.nodeListCount[static_cast<uint16_t>(code)] = 0;
        if (p >= 256) {
            uint8_t& count = tables.nodeListCount[p];
            if (count < voraviNodeMirrorSize) {
                tables.nodeLists[p].bytes[count] = byte;
                tables.nodeLists[p].codes[count] = code;
                ++count;
            } else {
                count = voraviNodeListLonger;
            }
        } else {
            VoraviRootList& list = tables.rootLists[p];
            uint16_t& count = tables.rootListCount[p];
            if (count < voraviRootMirrorSize) {
                list.bytes[count] = byte;
                list.codes[count] = code;
                ++count;
            } else {
                count = voraviRootListLonger;
            }
        }
    }
    if (state.nextFreeIndex >= voraviCodeCount) {
        state.tableFull = true;
    }
}

// The rest of VoraviByte for a byte that does not extend the current string, or any byte
// while the table is full: once per code written.
inline void EndString(uint8_t byte) {
    VoraviState& state = voraviState;
    if (state.tableFull) {
        // The pending code is always a single byte here: the last code handed out was
        // given right after a code was written, and the prefix restarted at one byte.
        PutCodeInline(state.prefixCode);
        PutCodeInline(voraviControlCode);
        PutCodeInline(2);
        PartialClear();
        AddEntryInline(state.prefixCode, byte);
        state.prefixCode = byte;
        return;
    }
    PutCodeInline(state.prefixCode);
    AddEntryInline(state.prefixCode, byte);
    state.prefixCode = byte;
    if (state.codeWidth < voraviMaxWidth) {
        // Below 13 bits no clear has happened yet, so the list is far from exhausted.
        assert(state.nextFreeIndex < voraviCodeCount);
        if (voraviTables.freeCodes[state.nextFreeIndex - voraviFirstFree] > state.maxCode) {
            // The control pair goes out in the old width; the next code is one bit wider.
            PutCodeInline(voraviControlCode);
            PutCodeInline(1);
            ++state.codeWidth;
            state.maxCode = static_cast<uint16_t>((1u << state.codeWidth) - 1u);
        }
    }
}

void StartStream(int16_t value) {
    VoraviState& state = voraviState;
    state.bitBuffer = 0;
    state.bitCount = 0;
    state.codeWidth = 9;
    state.maxCode = 511;
    state.prefixCode = value;
    state.firstByte = false;
}

// Unlinks the marked children from parent's list, rebuilds its mirror and gives back the
// list's last node, or -1. Each child in turn is linked after the last kept one and its own
// link cut; a kept child's link is set again by the next kept child or by the end of the
// list. No branch depends on which children go, for their pattern is irregular.
template <bool root>
int16_t UnlinkFreed(uint16_t parent) {
    VoraviTables& tables = voraviTables;
    VoraviNodes& nodes = tables.nodes;
    const std::array<uint8_t, 1024>& freed = tables.freedBits;
    uint8_t* mirrorBytes =
        root ? tables.rootLists[parent].bytes.data() : tables.nodeLists[parent].bytes.data();
    int16_t* mirrorCodes =
        root ? tables.rootLists[parent].codes.data() : tables.nodeLists[parent].codes.data();
    constexpr uint32_t mirrorSize = root ? voraviRootMirrorSize : voraviNodeMirrorSize;
    int16_t* link = &nodes.firstChild[parent];
    int16_t last = -1;
    uint32_t kept = 0;
    for (int16_t child = *link; child != -1;) {
        uint16_t code = static_cast<uint16_t>(child);
        int16_t next = nodes.nextSibling[code];
        bool keep = ((uint32_t{freed[code / 8u]} >> (code % 8u)) & 1u) == 0;
        nodes.nextSibling[code] = -1;
        *link = child;
        link = keep ? &nodes.nextSibling[code] : link;
        last = keep ? child : last;
        if (kept < mirrorSize) {
            mirrorBytes[kept] = nodes.suffixByte[code];
            mirrorCodes[kept] = child;
        }
        kept += keep ? 1u : 0u;
        child = next;
    }
    *link = -1;
    if constexpr (root) {
        tables.rootListCount[parent] =
            kept <= mirrorSize ? static_cast<uint16_t>(kept) : voraviRootListLonger;
    } else {
        tables.nodeListCount[parent] =
            kept <= mirrorSize ? static_cast<uint8_t>(kept) : voraviNodeListLonger;
    }
    return last;
}

// The same for a list held whole in its mirror, count nodes in list order: the mirror is
// read instead of the links, so no load waits for the one before. The kept nodes are moved
// to the front of the mirror, every node's link is cut, and the kept ones are linked again
// in their order; no branch depends on which nodes go. Gives back the number kept.
inline uint32_t UnlinkFreedMirrored(uint16_t parent, uint8_t* mirrorBytes, int16_t* mirrorCodes,
                                    uint32_t count) {
    VoraviTables& tables = voraviTables;
    int16_t* nextSibling = tables.nodes.nextSibling;
    const uint8_t* freed = tables.freedBits.data();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int16_t child = mirrorCodes[i];
        uint8_t byte = mirrorBytes[i];
        uint32_t code = static_cast<uint16_t>(child);
        uint32_t keep = ((uint32_t{freed[code / 8u]} >> (code % 8u)) & 1u) ^ 1u;
        nextSibling[code] = -1;
        mirrorCodes[kept] = child;
        mirrorBytes[kept] = byte;
        kept += keep;
    }
    for (uint32_t i = 0; i + 1 < kept; ++i) {
        nextSibling[static_cast<uint16_t>(mirrorCodes[i])] = mirrorCodes[i + 1];
    }
    tables.nodes.firstChild[parent] = kept == 0 ? int16_t{-1} : mirrorCodes[0];
    tables.lastChild[parent] = kept == 0 ? int16_t{-1} : mirrorCodes[kept - 1];
    return kept;
}

// The number of set bits of each byte value.
constexpr std::array<uint8_t, 256> bitsSet = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        table[n] = static_cast<uint8_t>(std::popcount(n));
    }
    return table;
}();

}  // namespace

void AllocVoraviTables() {
    VoraviTables& tables = voraviTables;
    uint16_t freeResult = AllocBlock(tables.freeCodesBlock, 15870);
    uint16_t dictionaryResult = AllocBlock(tables.dictionary, 40960);
    if (freeResult != 0 || dictionaryResult != 0) {
        HaltWithError("Not enough memory to allocate LZW data structures!");
    }
    tables.nodes.firstChild = reinterpret_cast<int16_t*>(tables.dictionary);
    tables.nodes.nextSibling = reinterpret_cast<int16_t*>(tables.dictionary + 2 * voraviCodeCount);
    tables.nodes.suffixByte = tables.dictionary + 4 * voraviCodeCount;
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
    for (uint16_t code = 0; code < voraviCodeCount; ++code) {
        tables.nodes.firstChild[code] = -1;
        tables.nodes.nextSibling[code] = -1;
        if (code < 256) {
            tables.nodes.suffixByte[code] = static_cast<uint8_t>(code);
        }
    }
    for (uint16_t position = voraviFirstFree; position < voraviCodeCount; ++position) {
        tables.freeCodes[position - voraviFirstFree] = position;
    }
    tables.rootListCount.fill(0);
    tables.nodeListCount.fill(0);
    voraviState.nextFreeIndex = voraviFirstFree;
    voraviState.tableFull = false;
}

void VoraviByte(int16_t value) {
    VoraviState& state = voraviState;
    if (state.firstByte) {
        // An empty file: the end marker arrives here and the stream stays empty.
        StartStream(value);
        return;
    }
    if (value == -1) {
        if (state.prefixCode != -1) {
            PutCode(state.prefixCode);
            PutCode(-1);
        }
        FlushArchiveBuffer();
        return;
    }
    uint8_t byte = static_cast<uint8_t>(value);
    if (!state.tableFull) {
        // While the table is full the dictionary is not searched, even for a string in it.
        int16_t child = LookUpChild(voraviTables.nodes, state.prefixCode, byte);
        if (child != -1) {
            state.prefixCode = child;
            return;
        }
    }
    EndString(byte);
}

void VoraviBytes(const uint8_t* bytes, size_t count) {
    VoraviState& state = voraviState;
    const uint8_t* end = bytes + count;
    if (bytes != end && state.firstByte) {
        StartStream(*bytes++);
    }
    const VoraviNodes nodes = voraviTables.nodes;
    int16_t prefix = state.prefixCode;
    bool tableFull = state.tableFull;
    while (bytes != end) {
        uint8_t byte = *bytes++;
        if (!tableFull) {
            int16_t child = LookUpChild(nodes, prefix, byte);
            if (child != -1) {
                prefix = child;
                continue;
            }
        }
        state.prefixCode = prefix;
        EndString(byte);
        prefix = state.prefixCode;
        tableFull = state.tableFull;
    }
    state.prefixCode = prefix;
}

void PutCode(int16_t code) {
    PutCodeInline(code);
}

int16_t FindChild(int16_t parent, uint8_t byte) {
    return LookUpChild(voraviTables.nodes, parent, byte);
}

void AddEntry(int16_t parent, uint8_t byte) {
    AddEntryInline(parent, byte);
}

// Unlinks every leaf marked in freedBits from its list, each list kept in its order, and
// rebuilds the last links and the mirrors. `parents` marks the nodes above 256 that have
// children; the roots are all visited. One pass over the lists, however deep the tree.
void PruneLeaves(const std::array<uint8_t, 1024>& parents) {
    VoraviTables& tables = voraviTables;
    const std::array<uint8_t, 1024>& freed = tables.freedBits;
    for (uint16_t root = 0; root < 256; ++root) {
        VoraviRootList& list = tables.rootLists[root];
        uint16_t& count = tables.rootListCount[root];
        if (count == voraviRootListLonger) {
            tables.lastChild[root] = UnlinkFreed<true>(root);
        } else {
            count = static_cast<uint16_t>(
                UnlinkFreedMirrored(root, list.bytes.data(), list.codes.data(), count));
        }
    }
    for (uint32_t byteIndex = voraviFirstFree / 8u; byteIndex < parents.size(); ++byteIndex) {
        for (uint32_t bits = parents[byteIndex]; bits != 0; bits &= bits - 1u) {
            uint16_t parent = static_cast<uint16_t>(byteIndex * 8u +
                                                    static_cast<uint32_t>(std::countr_zero(bits)));
            uint8_t& count = tables.nodeListCount[parent];
            if (count == 1) {
                // The only child is the list's last node: its link is -1 already.
                int16_t child = tables.nodeLists[parent].codes[0];
                uint16_t code = static_cast<uint16_t>(child);
                uint32_t keep = ((uint32_t{freed[code / 8u]} >> (code % 8u)) & 1u) ^ 1u;
                tables.nodes.firstChild[parent] = keep != 0 ? child : int16_t{-1};
                tables.lastChild[parent] = keep != 0 ? child : int16_t{-1};
                count = static_cast<uint8_t>(keep);
            } else if (count == voraviNodeListLonger) {
                tables.lastChild[parent] = UnlinkFreed<false>(parent);
            } else {
                count = static_cast<uint8_t>(
                    UnlinkFreedMirrored(parent, tables.nodeLists[parent].bytes.data(),
                                        tables.nodeLists[parent].codes.data(), count));
            }
        }
    }
}

// A leaf is a code in use without a child. Every code in use hangs on exactly one list, so
// marking the leaves among 257..8191 first and then unlinking them from every list, each
// list kept in its order, frees exactly the nodes that were leaves when the clear began and
// leaves the same links as a walk down from the roots. A node that loses its last child
// stays: it was no leaf at the start.
void PartialClear() {
    VoraviTables& tables = voraviTables;
    VoraviState& state = voraviState;
    const int16_t* firstChild = tables.nodes.firstChild;
    std::array<uint8_t, 1024>& freed = tables.freedBits;
    // The codes not in use, from nextFreeIndex on (none when the table is full), are
    // marked for a moment to be skipped.
    freed.fill(0);
    for (uint16_t position = state.nextFreeIndex; position < voraviCodeCount; ++position) {
        uint16_t code = tables.freeCodes[position - voraviFirstFree];
        freed[code / 8u] = static_cast<uint8_t>(freed[code / 8u] | (1u << (code % 8u)));
    }
    // Eight codes a byte: the leaves, and apart from them the nodes that have children.
    std::array<uint8_t, voraviCodeCount> noChild{};  // 1 for a node without a child
    for (uint32_t code = 0; code < voraviCodeCount; ++code) {
        noChild[code] = firstChild[code] == -1 ? 1 : 0;
    }
    std::array<uint8_t, 1024> parents{};
    uint32_t freedCount = 0;
    for (uint32_t byteIndex = voraviFirstFree / 8u; byteIndex < freed.size(); ++byteIndex) {
        // Eight bytes of 0 or 1 become eight bits, byte i to bit i, in one multiplication.
        uint64_t flags = 0;
        std::memcpy(&flags, noChild.data() + byteIndex * 8u, sizeof flags);
        uint32_t childless = static_cast<uint32_t>((flags * 0x0102040810204080u) >> 56);
        uint32_t unused = freed[byteIndex];
        if (byteIndex == voraviControlCode / 8u) {
            unused |= 1u;  // code 256 is never a node
        }
        uint32_t leaves = childless & ~unused & 0xFFu;
        freed[byteIndex] = static_cast<uint8_t>(leaves);
        parents[byteIndex] = static_cast<uint8_t>(~childless & 0xFFu);
        freedCount += bitsSet[leaves];
    }
    PruneLeaves(parents);
    // The freed codes in ascending order at the end of the list, the lowest handed out first.
    state.nextFreeIndex = static_cast<uint16_t>(voraviCodeCount - freedCount);
    uint16_t position = state.nextFreeIndex;
    for (uint32_t byteIndex = voraviFirstFree / 8u; byteIndex < freed.size(); ++byteIndex) {
        for (uint32_t bits = freed[byteIndex]; bits != 0; bits &= bits - 1u) {
            tables.freeCodes[position - voraviFirstFree] = static_cast<uint16_t>(
                byteIndex * 8u + static_cast<uint32_t>(std::countr_zero(bits)));
            ++position;
        }
    }
    assert(position == voraviCodeCount);
    if (state.nextFreeIndex < voraviCodeCount) {
        state.tableFull = false;
    }
}
