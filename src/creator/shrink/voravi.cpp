// The Voravi code stream: each string the dictionary knows as one code, the width steps and
// the partial clears.
#include "creator/shrink/voravi.h"

#include <cassert>

#include "creator/archive_output.h"

VoraviState voraviState;

namespace {

// The code joins the bits pending in bitBuffer; once they make four bytes, those go out.
inline void PutCodeBits(int16_t code) {
    VoraviState& state = voraviState;
    uint64_t bits = static_cast<uint16_t>(code) & ((1u << state.codeWidth) - 1u);
    uint64_t pending = state.bitBuffer | bits << state.bitCount;
    uint32_t pendingCount = uint32_t{state.bitCount} + state.codeWidth;
    if (pendingCount >= 32) {
        PutArchiveByte(static_cast<uint8_t>(pending));
        PutArchiveByte(static_cast<uint8_t>(pending >> 8));
        PutArchiveByte(static_cast<uint8_t>(pending >> 16));
        PutArchiveByte(static_cast<uint8_t>(pending >> 24));
        pending >>= 32;
        pendingCount -= 32;
    }
    state.bitBuffer = pending;
    state.bitCount = static_cast<uint8_t>(pendingCount);
}

// The whole bytes of bitBuffer go out; the bits of the byte being filled stay.
inline void PutWholeBytes() {
    VoraviState& state = voraviState;
    while (state.bitCount >= 8) {
        PutArchiveByte(static_cast<uint8_t>(state.bitBuffer));
        state.bitBuffer >>= 8;
        state.bitCount = static_cast<uint8_t>(state.bitCount - 8);
    }
}

// The rest of VoraviByte for a byte that does not extend the current string, or any byte
// while the table is full: once per code written. slot is where IndexSlot left the lookup of
// the string and byte; it is not used while the table is full.
inline void EndString(uint8_t byte, uint32_t slot) {
    VoraviState& state = voraviState;
    VoraviTables& tables = voraviTables;
    if (tables.tableFull) {
        // The pending code is always a single byte here: the last code handed out was
        // given right after a code was written, and the prefix restarted at one byte.
        PutCodeBits(state.prefixCode);
        PutCodeBits(voraviControlCode);
        PutCodeBits(2);
        PartialClear();
        AddEntry(state.prefixCode, byte);
        state.prefixCode = byte;
        return;
    }
    PutCodeBits(state.prefixCode);
    AddEntryInSlot(state.prefixCode, byte, slot);
    state.prefixCode = byte;
    if (state.codeWidth < voraviMaxWidth) {
        // Below 13 bits no clear has happened yet, so the list is far from exhausted.
        assert(tables.nextFreeIndex < voraviCodeCount);
        if (tables.freeCodes[tables.nextFreeIndex - voraviFirstFree] > state.maxCode) {
            // The control pair goes out in the old width; the next code is one bit wider.
            PutCodeBits(voraviControlCode);
            PutCodeBits(1);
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

}  // namespace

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
    uint32_t slot = 0;
    if (!voraviTables.tableFull) {
        // While the table is full the dictionary is not searched, even for a string in it.
        slot = IndexSlot(state.prefixCode, byte);
        int16_t child = voraviTables.indexSlots[slot];
        if (child != -1) {
            state.prefixCode = child;
            return;
        }
    }
    EndString(byte, slot);
    PutWholeBytes();
}

void VoraviBytes(const uint8_t* bytes, size_t count) {
    VoraviState& state = voraviState;
    const VoraviTables& tables = voraviTables;
    const uint8_t* end = bytes + count;
    if (bytes != end && state.firstByte) {
        StartStream(*bytes++);
    }
    int16_t prefix = state.prefixCode;
    while (bytes != end) {
        uint8_t byte = *bytes++;
        uint32_t slot = 0;
        if (!tables.tableFull) {
            slot = IndexSlot(prefix, byte);
            int16_t child = tables.indexSlots[slot];
            if (child != -1) {
                prefix = child;
                continue;
            }
        }
        state.prefixCode = prefix;
        EndString(byte, slot);
        prefix = state.prefixCode;
    }
    state.prefixCode = prefix;
    PutWholeBytes();
}

void PutCode(int16_t code) {
    VoraviState& state = voraviState;
    if (code != -1) {
        PutCodeBits(code);
    }
    PutWholeBytes();
    if (code == -1 && state.bitCount > 0) {
        PutArchiveByte(static_cast<uint8_t>(state.bitBuffer));
    }
}
