// The Unshrink tables and decoder.
#include "extractor/unshrink.h"

#include <array>
#include <cstring>

#include "extractor/bit_stream.h"
#include "extractor/entry_io.h"
#include "extractor/stops.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "shared/filename.h"

UnshrinkTables unshrinkTables;

namespace {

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
    ExitProgram(128);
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

void UnshrinkAddCode(int16_t parent, uint8_t byte) {
    UnshrinkTables& tables = unshrinkTables;
    if (tables.nextFree >= codeCount) {
        return;  // the dictionary is full
    }
    uint16_t code = tables.freeList[tables.nextFree - firstFreeCode];
    ++tables.nextFree;
    tables.nodes.parentCode[code] = parent;
    tables.nodes.codeByte[code] = byte;
    ++tables.nodes.childCount[parent];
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
        --nextFree;
        freeList[nextFree - firstFreeCode] = code;
    }
    tables.nextFree = nextFree;
    tables.stackTop = 0;
}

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
    uint8_t width = 9;
    BitCursor bits = BitCursor::Load();
    int16_t previous = bits.Read(width);
    if (previous == -1) {
        bits.Store();
        return;
    }
    uint8_t first = static_cast<uint8_t>(previous);
    PutOutputByte(first);
    for (;;) {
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
        PutOutputBytes(at, static_cast<size_t>(stringEnd - at));
        UnshrinkAddCode(previous, first);
        previous = current;
    }
}
