// The Unshrink tables and decoder.
#include "extractor/decode/unshrink.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "extractor/decode/bit_stream.h"
#include "extractor/decode/entry_io.h"
#include "extractor/stops.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "shared/filename.h"
#include "shared/shrink_codes.h"

UnshrinkTables unshrinkTables;
UnshrinkStringPlaces unshrinkStringPlaces;

namespace {

constexpr uint16_t codeCount = shrinkCodeCount;
constexpr uint16_t firstFreeCode = shrinkFirstFreeCode;
constexpr uint16_t controlCode = shrinkControlCode;
constexpr uint16_t nodeBlockSize = 40960;
constexpr uint16_t freeBlockSize = 15870;
constexpr uint16_t stackBlockSize = 16384;
static_assert(nodeBlockSize == codeCount * (2 + 1 + 2) &&
              freeBlockSize == (codeCount - firstFreeCode) * 2 && stackBlockSize == codeCount * 2);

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
    Text255 message = Text255("Stack Overflow (") + NumberText(codeCount, 0).View() + ")!";
    WriteConsole("\r\n");
    WriteConsole(message.View());
    WriteConsole("\r\n");
    StopOnCorruptData(message);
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
    if (AllocBlock(tables.nodeBlock, nodeBlockSize) != 0) {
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
    if (AllocBlock(tables.freeBlock, freeBlockSize) != 0) {
        return false;
    }
    tables.freeList = reinterpret_cast<uint16_t*>(tables.freeBlock);
    std::memcpy(tables.freeList, initialFreeList.data(), initialFreeList.size() * sizeof(uint16_t));
    tables.nextFree = firstFreeCode;
    if (AllocBlock(tables.stackBlock, stackBlockSize) != 0) {
        return false;
    }
    tables.clearList = reinterpret_cast<uint16_t*>(tables.stackBlock);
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

// The next free code goes to parent's string followed by byte, and `code` is set to it; false
// when the dictionary is full and nothing is added.
inline bool AddCode(int16_t parent, uint8_t byte, uint16_t& code) {
    UnshrinkTables& tables = unshrinkTables;
    if (tables.nextFree >= codeCount) {
        return false;
    }
    code = tables.freeList[tables.nextFree - firstFreeCode];
    ++tables.nextFree;
    tables.nodes.parentCode[code] = parent;
    tables.nodes.codeByte[code] = byte;
    ++tables.nodes.childCount[parent];
    return true;
}

}  // namespace

void UnshrinkAddCode(int16_t parent, uint8_t byte) {
    uint16_t code = 0;
    AddCode(parent, byte, code);
}

void UnshrinkPartialClear() {
    UnshrinkTables& tables = unshrinkTables;
    int16_t* const parentCode = tables.nodes.parentCode;
    uint8_t* const codeByte = tables.nodes.codeByte;
    uint16_t* const childCount = tables.nodes.childCount;
    uint16_t* const listed = tables.clearList;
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
        --nextFree;
        freeList[nextFree - firstFreeCode] = code;
    }
    tables.nextFree = nextFree;
}

namespace {

// The fast path's bookkeeping of the string places, which the exact path also keeps while
// the fast path is on, so that the two can take turns.

// The places of a new entry: no code above the single bytes has one. Until the entry ends,
// any code may get one.
void StartStringPlaces() {
    UnshrinkStringPlaces& places = unshrinkStringPlaces;
    std::fill(places.length.begin() + firstFreeCode, places.length.begin() + places.highest + 1, 0);
    places.highest = codeCount - 1;
}

// A new code's string is its parent's followed by the first byte of the string written after
// the parent's, so it stands where the parent's last stood.
inline void LearnPlace(UnshrinkStringPlaces& places, uint16_t code, int16_t parent) {
    uint16_t parentLength = places.length[static_cast<uint16_t>(parent)];
    places.length[code] = parentLength == 0 ? uint16_t{0} : static_cast<uint16_t>(parentLength + 1);
    places.lastPos[code] = places.lastPos[static_cast<uint16_t>(parent)];
}

// The highest code that may have a length when the entry ends: codes are handed out in
// ascending order from the free list's start until the first partial clear, and after one
// any code may be.
void EndStringPlaces(bool cleared) {
    uint16_t nextFree = unshrinkTables.nextFree;
    unshrinkStringPlaces.highest =
        cleared ? uint16_t{codeCount - 1} : static_cast<uint16_t>(nextFree - 1);
}

// The codes a partial clear freed have no string any more. A code that is not in use has no
// length already, so every code without a parent is one whose length goes: one pass over
// both arrays, with no list to follow.
void ForgetFreedPlaces() {
    const int16_t* const parentCode = unshrinkTables.nodes.parentCode;
    uint16_t* const length = unshrinkStringPlaces.length.data();
    for (uint32_t code = firstFreeCode; code < codeCount; ++code) {
        length[code] = parentCode[code] == -1 ? uint16_t{0} : length[code];
    }
}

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

// The widest code the fast path reads. A code of 13 bits is at most 8191, so it indexes the
// tables without a check; a wider one can name a code beyond them, which only the exact path
// checks. The compressor never widens past 13 bits: wider codes come only from other data.
constexpr uint32_t fastCodeWidth = 13;
static_assert(fastCodeWidth == shrinkWidestWritten);
static_assert((1u << fastCodeWidth) <= codeCount, "a code read on the fast path is in the tables");
static_assert(fastCodeWidth < FastBits::refillBits, "one code between two refills");

// Data codes on the fast path while it may run, from the exact state and back to it: the
// control code, a code whose string is not in the history, and anything invalid are left
// for the exact path.
void RunFastCodes(BitCursor& bits, ShrinkState& state) {
    EntryBytes input = AvailableEntryBytes();
    if (state.width > fastCodeWidth || !FastBits::CanEnter(bits, input)) {
        return;
    }
    const int16_t* const parentCode = unshrinkTables.nodes.parentCode;
    UnshrinkStringPlaces& places = unshrinkStringPlaces;
    const uint32_t width = state.width;
    int16_t previous = state.previous;
    uint8_t first = state.first;
    FastBits fast = FastBits::Enter(bits, input);
    OutputCursor output = OutputCursor::Load();
    while (fast.CanRefill()) {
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
        if (uint16_t added = 0; AddCode(previous, first, added)) {
            LearnPlace(places, added, previous);
        }
        places.lastPos[code] = outputWriter.areaOrigin + static_cast<uint32_t>(to - outputArea);
        previous = static_cast<int16_t>(code);
        output.EndElement();
    }
    fast.Leave(bits);
    output.Store();
    state.previous = previous;
    state.first = first;
}

// The codes of the entry to the end of its data, on the exact path and, when `fast`, on the
// fast path where it may run; true when a partial clear was among them.
bool DecodeCodes(bool fast) {
    UnshrinkTables& tables = unshrinkTables;
    // The tables stay where they are for the whole entry: their addresses are held here, so
    // that the bytes stored below cannot make the compiler fetch them again.
    const int16_t* const parentCode = tables.nodes.parentCode;
    const uint8_t* const codeByte = tables.nodes.codeByte;
    // A string is built backwards, last byte first, from the top of the stack block down;
    // its first byte then goes in front and the whole string is written as one block. The
    // block holds 16384 bytes, room for the 8192 entries a string may have plus that byte.
    uint8_t* const stringEnd = tables.stackBlock + stackBlockSize;
    UnshrinkStringPlaces& places = unshrinkStringPlaces;
    bool cleared = false;
    uint8_t width = shrinkFirstWidth;
    BitCursor bits = BitCursor::Load();
    int16_t previous = bits.Read(width);
    if (previous == -1) {
        bits.Store();
        return cleared;
    }
    uint8_t first = static_cast<uint8_t>(previous);
    if (fast) {
        places.lastPos[static_cast<uint16_t>(previous)] = 0;
    }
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
            return cleared;
        }
        if (code == controlCode) {
            int16_t value = bits.Read(width);
            if (value == shrinkWiden) {
                if (width == 16) {
                    FatalError("Invalid code encountered!");
                }
                ++width;
            } else if (value == shrinkPartialClear) {
                UnshrinkPartialClear();
                cleared = true;
                if (fast) {
                    ForgetFreedPlaces();
                }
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
        uint32_t length = static_cast<uint32_t>(stringEnd - at);
        PutOutputBytes(at, length);
        uint16_t added = 0;
        bool isAdded = AddCode(previous, first, added);
        if (fast) {
            if (isAdded) {
                LearnPlace(places, added, previous);
            }
            // The string ends where the output does (whatever moved the area meanwhile).
            const OutputWriter& writer = outputWriter;
            places.lastPos[static_cast<uint16_t>(current)] =
                writer.areaOrigin + writer.pos - length;
        }
        previous = current;
    }
}

}  // namespace

void Unshrink() {
    KeepOutputHistory(OutputAreaLayout::historyLimit, false);
    const bool fast = decoderPaths.fast;
    if (fast) {
        StartStringPlaces();
    }
    bool cleared = DecodeCodes(fast);
    if (fast) {
        EndStringPlaces(cleared);
    }
}
