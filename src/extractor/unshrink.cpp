// The Unshrink tables and decoder.
#include "extractor/unshrink.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "extractor/bit_stream.h"
#include "extractor/entry_io.h"
#include "extractor/stops.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "shared/filename.h"

UnshrinkTables unshrinkTables;

namespace {

// Where each code's string last stood in the output, for the fast path: a string still in
// the history of the output area is one move of memory there, instead of a walk of its parent
// links. A code's length is 0 while its string is not known so: a free code, or one defined
// below a code that was free at the time (its string then follows whatever that code
// becomes). A new code's string is its parent's followed by the first byte of the string
// written after the parent's, so it stands where the parent's last stood.
constexpr std::array<uint16_t, 8192> singleByteLengths = [] {
    std::array<uint16_t, 8192> lengths{};
    for (uint32_t code = 0; code < 256; ++code) {
        lengths[code] = 1;
    }
    return lengths;
}();

struct StringPlaces {
    std::array<uint32_t, 8192> lastPos{};  // the entry's byte number of the string's first byte
    std::array<uint16_t, 8192> length = singleByteLengths;  // 0: unknown, walk the links
    uint16_t highest = 256;  // no code above it has a length: the rest to clear at the next entry
};
StringPlaces stringPlaces;
constexpr uint32_t unshrinkHistory = OutputAreaLayout::historyLimit;

constexpr uint16_t codeCount = 8192;
constexpr uint16_t firstFreeCode = 257;
constexpr uint16_t controlCode = 256;

constexpr std::array<uint8_t, codeCount> initialCodeBytes = [] {
    std::array<uint8_t, codeCount> bytes{};
    for (uint16_t code = 0; code < 256; ++code) {
        bytes[code] = static_cast<uint8_t>(code);
    }
    return bytes;
}();
static_assert(initialCodeBytes[65] == 65 && initialCodeBytes[300] == 0);

// Position p of the free list holds code p at first: codes are handed out 257, 258, ...
constexpr std::array<uint16_t, codeCount - firstFreeCode> initialFreeList = [] {
    std::array<uint16_t, codeCount - firstFreeCode> codes{};
    for (uint16_t position = firstFreeCode; position < codeCount; ++position) {
        codes[position - firstFreeCode] = position;
    }
    return codes;
}();
static_assert(initialFreeList[0] == 257 && initialFreeList[7934] == 8191);

[[noreturn]] void StackOverflow() {
    FlushOutputBuffer();
    WriteConsole("\r\nStack Overflow (");
    WriteConsole(NumberText(codeCount, 0).View());
    WriteConsole(")!\r\n");
    StopOnCorruptData();
}

void WarnControlCode() {
    WriteConsole("\r\nEncountered code 256 not followed by 1 or 2!\r\n\r\n");
    WriteConsole("Press a key to continue ...");
    ReadKey();
    DeleteCursorLine();
    SetCursor(1, CursorRow());
}

}  // namespace

bool AllocUnshrinkTables() {
    UnshrinkTables& tables = unshrinkTables;
    if (AllocBlock(tables.nodeBlock, 40960) != 0) {
        return false;
    }
    tables.nodes.parentCode = reinterpret_cast<int16_t*>(tables.nodeBlock);
    tables.nodes.codeByte = tables.nodeBlock + 2 * codeCount;
    tables.nodes.childCount = reinterpret_cast<uint16_t*>(tables.nodeBlock + 3 * codeCount);
    // Every parentCode -1 (all bytes FFh), no children, codeByte the code itself for single
    // bytes and 0 beyond: set up anew for every entry, so it costs block copies only.
    std::memset(tables.nodes.parentCode, 0xFF, codeCount * sizeof(int16_t));
    std::memcpy(tables.nodes.codeByte, initialCodeBytes.data(), codeCount);
    std::memset(tables.nodes.childCount, 0, codeCount * sizeof(uint16_t));
    if (AllocBlock(tables.freeBlock, 15870) != 0) {
        return false;
    }
    tables.freeList = reinterpret_cast<uint16_t*>(tables.freeBlock);
    std::memcpy(tables.freeList, initialFreeList.data(), initialFreeList.size() * sizeof(uint16_t));
    tables.nextFree = firstFreeCode;
    if (AllocBlock(tables.stackBlock, 16384) != 0) {
        return false;
    }
    tables.decodeStack = reinterpret_cast<uint16_t*>(tables.stackBlock);
    tables.stackTop = 0;
    return true;
}

void FreeUnshrinkTables() {
    UnshrinkTables& tables = unshrinkTables;
    FreeBlock(tables.nodeBlock);
    FreeBlock(tables.freeBlock);
    FreeBlock(tables.stackBlock);
    tables = {};
}

namespace {

inline void AddCode(int16_t parent, uint8_t byte) {
    UnshrinkTables& tables = unshrinkTables;
    if (tables.nextFree >= codeCount) {
        return;  // the dictionary is full
    }
    uint16_t code = tables.freeList[tables.nextFree - firstFreeCode];
    ++tables.nextFree;
    tables.nodes.parentCode[code] = parent;
    tables.nodes.codeByte[code] = byte;
    ++tables.nodes.childCount[parent];
    StringPlaces& places = stringPlaces;
    uint16_t parentLength = places.length[static_cast<uint16_t>(parent)];
    places.length[code] = parentLength == 0 ? uint16_t{0} : static_cast<uint16_t>(parentLength + 1);
    places.lastPos[code] = places.lastPos[static_cast<uint16_t>(parent)];
    places.highest = code > places.highest ? code : places.highest;
}

}  // namespace

void UnshrinkAddCode(int16_t parent, uint8_t byte) {
    AddCode(parent, byte);
}

void UnshrinkPartialClear() {
    UnshrinkTables& tables = unshrinkTables;
    int16_t* const parentCode = tables.nodes.parentCode;
    uint8_t* const codeByte = tables.nodes.codeByte;
    uint16_t* const childCount = tables.nodes.childCount;
    uint16_t* const listed = tables.decodeStack;
    uint16_t* const freeList = tables.freeList;
    // Only codes childless when the clear begins are freed: a code that loses its last
    // child below stays defined until a later clear. The list is made first for that.
    size_t count = 0;
    for (uint16_t code = firstFreeCode; code < codeCount; ++code) {
        listed[count] = code;
        count += childCount[code] == 0 ? 1 : 0;
    }
    // The highest listed code is freed first, so the free list ends up rising and the
    // lowest freed code is handed out first.
    uint16_t nextFree = codeCount;
    while (count > 0) {
        uint16_t code = listed[--count];
        int16_t parent = parentCode[code];
        if (parent != -1) {
            --childCount[parent];
        }
        parentCode[code] = -1;
        codeByte[code] = 0;
        childCount[code] = 0;
        stringPlaces.length[code] = 0;
        --nextFree;
        freeList[nextFree - firstFreeCode] = code;
    }
    tables.nextFree = nextFree;
    tables.stackTop = 0;
}

namespace {

// 16 bytes a step: a step may write up to 15 bytes past the string (the area has room). The
// string stands wholly before the place it is copied to, but a short one may end less than
// 16 bytes before it, so each step reads all its bytes before it writes any.
inline void CopyString(uint8_t* to, const uint8_t* from, uint32_t length) {
    for (uint32_t i = 0; i < length; i += 16) {
        uint8_t step[16];
        std::memcpy(step, from + i, sizeof step);
        std::memcpy(to + i, step, sizeof step);
    }
}

// The decoding state that the exact and the fast path hand each other between codes.
struct ShrinkState {
    uint8_t width = 9;
    int16_t previous = 0;  // the last data code
    uint8_t first = 0;     // the first byte of its string
};

// Data codes on the fast path while it may run, from the exact state and back to it: the
// control code, a code whose string is not in the history, and anything invalid are left
// for the exact path.
void RunFastCodes(BitCursor& bits, ShrinkState& state) {
    const uint8_t* limit = FastBits::Limit();
    const ArchiveReader& reader = archiveReader;
    if (limit - (reader.inputBuffer + reader.inputPos - 1) < 24 || bits.count == 0 ||
        state.width > 13) {
        return;
    }
    const uint8_t* stop = limit - 16;
    const int16_t* const parentCode = unshrinkTables.nodes.parentCode;
    StringPlaces& places = stringPlaces;
    const uint32_t width = state.width;
    int16_t previous = state.previous;
    uint8_t first = state.first;
    FastBits fast = FastBits::Enter(bits);
    OutputCursor output = OutputCursor::Load();
    while (fast.next <= stop) {
        fast.Refill();
        uint32_t code = fast.Peek(width);
        if (code == controlCode) {
            break;
        }
        uint32_t source = code;
        bool notYetDefined = code >= firstFreeCode && parentCode[code] == -1;
        if (notYetDefined) {
            source = static_cast<uint16_t>(previous);  // the previous string, then its first byte
        }
        uint8_t* to = output.out;
        uint32_t length = 1;
        if (source < 256) {
            *to = static_cast<uint8_t>(source);
        } else {
            length = places.length[source];
            const OutputWriter& writer = outputWriter;
            uint32_t at = places.lastPos[source] - writer.areaOrigin;
            uint32_t here = static_cast<uint32_t>(to - outputArea);
            if (length == 0 || at >= here || here - at < length) {
                break;
            }
            CopyString(to, outputArea + at, length);
        }
        if (notYetDefined) {
            to[length] = to[0];
            ++length;
        }
        fast.Skip(width);
        first = to[0];
        output.out = to + length;
        // The new string stands where the previous one last stood; only then is the current
        // code's place moved on, for the previous code may be the current one.
        AddCode(previous, first);
        places.lastPos[code] = outputWriter.areaOrigin + static_cast<uint32_t>(to - outputArea);
        previous = static_cast<int16_t>(code);
        output.EndElement();
    }
    fast.Leave(bits);
    output.Store();
    state.previous = previous;
    state.first = first;
}

}  // namespace

void Unshrink() {
    UnshrinkTables& tables = unshrinkTables;
    // The tables stay where they are for the whole entry: their addresses are held here, so
    // that the bytes stored below cannot make the compiler fetch them again.
    const int16_t* const parentCode = tables.nodes.parentCode;
    const uint8_t* const codeByte = tables.nodes.codeByte;
    // A string is built backwards, last byte first, from the top of the stack block down;
    // its first byte then goes in front and the whole string is written as one block. The
    // block holds 16384 bytes, room for the 8192 entries a string may have plus that byte.
    uint8_t* const stringEnd = tables.stackBlock + 2 * codeCount;
    StringPlaces& places = stringPlaces;
    KeepOutputHistory(unshrinkHistory, false);
    std::fill(places.length.begin() + 256, places.length.begin() + places.highest + 1, 0);
    places.highest = 256;
    const bool fast = decoderPaths.fast;
    uint8_t width = 9;
    BitCursor bits = BitCursor::Load();
    int16_t previous = bits.Read(width);
    if (previous == -1) {
        bits.Store();
        return;
    }
    uint8_t first = static_cast<uint8_t>(previous);
    places.lastPos[static_cast<uint16_t>(previous)] = 0;
    PutOutputByte(first);
    for (;;) {
        if (fast) {
            ShrinkState state{width, previous, first};
            RunFastCodes(bits, state);
            previous = state.previous;
            first = state.first;
        }
        int16_t code = bits.Read(width);
        if (code == -1) {
            bits.Store();
            return;
        }
        if (code == controlCode) {
            int16_t value = bits.Read(width);
            if (value == 1) {
                if (width == 16) {
                    FatalError("Invalid code encountered!");
                }
                ++width;
            } else if (value == 2) {
                UnshrinkPartialClear();
            } else {
                WarnControlCode();
            }
            continue;
        }
        int16_t current = code;
        if (static_cast<uint16_t>(code) >= codeCount) {
            FatalError("Invalid code encountered!");
        }
        uint8_t* at = stringEnd;
        // A decoder learns each string one code late, so a code that is not defined yet can
        // only be the one being defined now: the previous string plus its own first byte.
        if (code >= firstFreeCode && parentCode[code] == -1) {
            *--at = first;
            code = previous;
        }
        while (code >= firstFreeCode) {
            if (parentCode[code] == -1) {
                FatalError("Invalid code encountered!");
            }
            if (stringEnd - at >= codeCount) {
                StackOverflow();  // only a cycle of parent links makes a string this long
            }
            *--at = codeByte[code];
            code = parentCode[code];
        }
        first = codeByte[code];
        *--at = first;
        uint32_t place = outputWriter.areaOrigin + outputWriter.pos;
        PutOutputBytes(at, static_cast<size_t>(stringEnd - at));
        UnshrinkAddCode(previous, first);
        places.lastPos[static_cast<uint16_t>(current)] = place;
        previous = current;
    }
}
