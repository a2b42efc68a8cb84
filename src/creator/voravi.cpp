// The Voravi dictionary tree, its partial clear and the code stream.
#include "creator/voravi.h"

#include <cassert>

#include "creator/archive_output.h"
#include "creator/creator_driver.h"

VoraviTables voraviTables;
VoraviState voraviState;

namespace {

bool HasChild(int16_t node) {
    return voraviTables.nodes.firstChild[node] != -1;
}

void MarkFreed(int16_t code) {
    uint16_t c = static_cast<uint16_t>(code);
    voraviTables.freedBits[c / 8u] =
        static_cast<uint8_t>(voraviTables.freedBits[c / 8u] | (1u << (c % 8u)));
}

bool IsFreed(uint16_t code) {
    return (voraviTables.freedBits[code / 8u] & (1u << (code % 8u))) != 0;
}

// Unlinks the leading children of node that have no child of their own.
void DropLeadingLeaves(int16_t node) {
    VoraviNodes& nodes = voraviTables.nodes;
    for (;;) {
        int16_t child = nodes.firstChild[node];
        if (child == -1 || HasChild(child)) {
            return;
        }
        nodes.firstChild[node] = nodes.nextSibling[child];
        nodes.nextSibling[child] = -1;
        MarkFreed(child);
    }
}

// After node b is done: unlinks the leaves that follow b on its list and returns the next
// sibling that has children, or -1 when the list ends.
int16_t NextParentSibling(int16_t b) {
    VoraviNodes& nodes = voraviTables.nodes;
    for (;;) {
        int16_t s = nodes.nextSibling[b];
        if (s == -1 || HasChild(s)) {
            return s;
        }
        nodes.nextSibling[b] = nodes.nextSibling[s];
        nodes.nextSibling[s] = -1;
        MarkFreed(s);
    }
}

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
    voraviState.nextFreeIndex = voraviFirstFree;
    voraviState.tableFull = false;
}

void VoraviByte(int16_t value) {
    VoraviState& state = voraviState;
    if (state.firstByte) {
        // An empty file: the end marker arrives here and the stream stays empty.
        state.bitBuffer = 0;
        state.bitCount = 0;
        state.codeWidth = 9;
        state.maxCode = 511;
        state.prefixCode = value;
        state.firstByte = false;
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
    if (state.tableFull) {
        // The pending code is always a single byte here: the last code handed out was
        // given right after a code was written, and the prefix restarted at one byte.
        PutCode(state.prefixCode);
        PutCode(voraviControlCode);
        PutCode(2);
        PartialClear();
        AddEntry(state.prefixCode, byte);
        state.prefixCode = value;
        return;
    }
    int16_t child = FindChild(state.prefixCode, byte);
    if (child != -1) {
        state.prefixCode = child;
        return;
    }
    PutCode(state.prefixCode);
    AddEntry(state.prefixCode, byte);
    state.prefixCode = value;
    if (state.codeWidth < voraviMaxWidth) {
        // Below 13 bits no clear has happened yet, so the list is far from exhausted.
        assert(state.nextFreeIndex < voraviCodeCount);
        if (voraviTables.freeCodes[state.nextFreeIndex - voraviFirstFree] > state.maxCode) {
            // The control pair goes out in the old width; the next code is one bit wider.
            PutCode(voraviControlCode);
            PutCode(1);
            ++state.codeWidth;
            state.maxCode = static_cast<uint16_t>((1u << state.codeWidth) - 1u);
        }
    }
}

void PutCode(int16_t code) {
    VoraviState& state = voraviState;
    if (code == -1) {
        if (state.bitCount > 0) {
            PutArchiveByte(state.bitBuffer);
        }
        return;
    }
    uint32_t bits = static_cast<uint16_t>(code);
    for (uint8_t i = 0; i < state.codeWidth; ++i) {
        state.bitBuffer =
            static_cast<uint8_t>(state.bitBuffer | (((bits >> i) & 1u) << state.bitCount));
        ++state.bitCount;
        if (state.bitCount == 8) {
            PutArchiveByte(state.bitBuffer);
            state.bitBuffer = 0;
            state.bitCount = 0;
        }
    }
}

int16_t FindChild(int16_t parent, uint8_t byte) {
    const VoraviNodes& nodes = voraviTables.nodes;
    for (int16_t child = nodes.firstChild[parent]; child != -1; child = nodes.nextSibling[child]) {
        if (nodes.suffixByte[child] == byte) {
            return child;
        }
    }
    return -1;
}

void AddEntry(int16_t parent, uint8_t byte) {
    VoraviState& state = voraviState;
    VoraviNodes& nodes = voraviTables.nodes;
    if (state.nextFreeIndex < voraviCodeCount) {
        int16_t code =
            static_cast<int16_t>(voraviTables.freeCodes[state.nextFreeIndex - voraviFirstFree]);
        ++state.nextFreeIndex;
        nodes.firstChild[code] = -1;
        nodes.nextSibling[code] = -1;
        nodes.suffixByte[code] = byte;
        if (nodes.firstChild[parent] == -1) {
            nodes.firstChild[parent] = code;
        } else {
            int16_t last = nodes.firstChild[parent];
            while (nodes.nextSibling[last] != -1) {
                last = nodes.nextSibling[last];
            }
            nodes.nextSibling[last] = code;
        }
    }
    if (state.nextFreeIndex >= voraviCodeCount) {
        state.tableFull = true;
    }
}

void PartialClear() {
    VoraviTables& tables = voraviTables;
    VoraviState& state = voraviState;
    tables.freedBits.fill(0);
    for (int16_t root = 0; root < 256; ++root) {
        PruneLeaves(root);
    }
    state.nextFreeIndex = voraviCodeCount;
    for (uint16_t code = voraviCodeCount - 1; code >= voraviFirstFree; --code) {
        if (IsFreed(code)) {
            --state.nextFreeIndex;
            tables.freeCodes[state.nextFreeIndex - voraviFirstFree] = code;
        }
    }
    if (state.nextFreeIndex < voraviCodeCount) {
        state.tableFull = false;
    }
}

// A node is tested for children before its own children are pruned and never again in the
// same clear, so exactly the nodes that were leaves when the clear began are freed. The
// descent keeps the nodes from the root down in tables.path instead of on the call stack.
void PruneLeaves(int16_t node) {
    std::array<int16_t, voraviCodeCount>& path = voraviTables.path;
    size_t depth = 0;
    path[0] = node;
    for (;;) {
        // Enter path[depth]: drop its leading leaves and descend into the first child left.
        DropLeadingLeaves(path[depth]);
        int16_t child = voraviTables.nodes.firstChild[path[depth]];
        if (child != -1) {
            assert(depth + 1 < path.size());
            path[++depth] = child;
            continue;
        }
        // path[depth] is done: go on with its next sibling that has children, or climb.
        for (;;) {
            if (depth == 0) {
                return;
            }
            int16_t sibling = NextParentSibling(path[depth]);
            if (sibling != -1) {
                path[depth] = sibling;
                break;
            }
            --depth;
        }
    }
}
