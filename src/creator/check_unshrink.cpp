// The check's decoder of shrunk data.
#include "creator/check_unshrink.h"

#include "creator/check_stream.h"
#include "shared/shrink_codes.h"

// Decodes a stream of variable-width codes into checkedOutput, keeping the dictionary as parent
// links and last bytes. After the first code, CheckShrunkData builds each string with StringOf,
// uses its first byte to define the next free code, and sends the string through PutCheckedByte.
// Control codes widen the codes or run PartialClear. The input and output must be started
// beforehand, since ReadCheckedBits and PutCheckedByte work on shared state.
CheckUnshrinkTables checkUnshrinkTables;

namespace {

void ResetTables() {
    CheckUnshrinkTables& tables = checkUnshrinkTables;
    tables.parentCode.assign(shrinkCodeCount, -1);
    tables.lastByte.assign(shrinkCodeCount, 0);
    for (uint16_t code = 0; code < 256; ++code) {
        tables.lastByte[code] = static_cast<uint8_t>(code);
    }
    tables.childCount.assign(shrinkCodeCount, 0);
    tables.freeCodes.clear();
    for (uint16_t code = shrinkFirstFreeCode; code < shrinkCodeCount; ++code) {
        tables.freeCodes.push_back(code);
    }
    tables.nextFree = 0;
    tables.string.assign(shrinkCodeCount, 0);
}

// Frees every code that has no child when the clear begins; the free list is then every code
// not in use, lowest first.
void PartialClear() {
    CheckUnshrinkTables& tables = checkUnshrinkTables;
    // Collected before any link is cut, so that a parent left childless by this clear stays: with
    // 257 under 65 and 258 under 257, only 258 goes.
    std::vector<uint16_t> leaves;
    for (uint16_t code = shrinkFirstFreeCode; code < shrinkCodeCount; ++code) {
        if (tables.parentCode[code] != -1 && tables.childCount[code] == 0) {
            leaves.push_back(code);
        }
    }
    for (uint16_t code : leaves) {
        --tables.childCount[static_cast<uint16_t>(tables.parentCode[code])];
        tables.parentCode[code] = -1;
    }
    tables.freeCodes.clear();
    for (uint16_t code = shrinkFirstFreeCode; code < shrinkCodeCount; ++code) {
        if (tables.parentCode[code] == -1) {
            tables.freeCodes.push_back(code);
        }
    }
    tables.nextFree = 0;
}

// The string of a code in use, at string[start, shrinkCodeCount): built from its end along the
// parent links, which never loop, since a code is only ever given a parent in use before it.
size_t StringOf(uint16_t code) {
    // All calls share one buffer, so the next call may overwrite the result. With 257 as 65, 66
    // and 258 as 257 plus 67, code 258 fills the last three slots with 65, 66, 67.
    CheckUnshrinkTables& tables = checkUnshrinkTables;
    size_t start = shrinkCodeCount;
    while (code >= shrinkFirstFreeCode) {
        tables.string[--start] = tables.lastByte[code];
        code = static_cast<uint16_t>(tables.parentCode[code]);
    }
    tables.string[--start] = static_cast<uint8_t>(code);
    return start;
}

}  // namespace

bool CheckShrunkData(uint32_t size, std::string& why) {
    CheckUnshrinkTables& tables = checkUnshrinkTables;
    ResetTables();
    uint8_t width = shrinkFirstWidth;
    int32_t previous = -1;
    for (;;) {
        int32_t code = ReadCheckedBits(width);
        if (code < 0) {
            break;
        }
        if (code == shrinkControlCode) {
            int32_t control = ReadCheckedBits(width);
            // The control itself was read at the old width; the new one holds from the next code
            // on. A widen at the widest width ends in the refusal below.
            if (control == shrinkWiden && width < shrinkWidestWritten) {
                ++width;
            } else if (control == shrinkPartialClear) {
                PartialClear();
            } else if (control < 0) {
                why = "they end inside a control code";
                return false;
            } else {
                why = "code 256 is followed by " + std::to_string(control) + " in " +
                      std::to_string(width) + " bits";
                return false;
            }
            continue;
        }
        uint16_t current = static_cast<uint16_t>(code);
        if (previous < 0) {
            if (current > 255) {
                why = "the first code, " + std::to_string(current) + ", is no byte";
                return false;
            }
            PutCheckedByte(static_cast<uint8_t>(current));
            previous = current;
            continue;
        }
        bool defined = current < 256 || tables.parentCode[current] != -1;
        // This is -1 once the free list is used up: defined codes still decode but add nothing,
        // and an undefined one can no longer match.
        int32_t next =
            tables.nextFree < tables.freeCodes.size() ? tables.freeCodes[tables.nextFree] : -1;
        // A code not defined yet can only be the one this code defines: the previous string
        // and its own first byte.
        if (!defined && current != next) {
            why = "code " + std::to_string(current) + " is used before it is defined";
            return false;
        }
        // An undefined code begins with the previous string, so that string gives its first byte
        // too. After 65, code 257 as the next free one becomes 65, 65; its own StringOf call has
        // to wait until the links are set.
        size_t start = StringOf(defined ? current : static_cast<uint16_t>(previous));
        uint8_t first = tables.string[start];
        if (next >= 0) {
            tables.parentCode[static_cast<uint16_t>(next)] = static_cast<int16_t>(previous);
            tables.lastByte[static_cast<uint16_t>(next)] = first;
            ++tables.childCount[static_cast<uint16_t>(previous)];
            ++tables.nextFree;
        }
        if (!defined) {
            start = StringOf(current);
        }
        for (size_t at = start; at < shrinkCodeCount; ++at) {
            PutCheckedByte(tables.string[at]);
        }
        if (checkedOutput.count > size) {
            why = "they decode to more than its " + std::to_string(size) + " bytes";
            return false;
        }
        previous = current;
    }
    // Running out of bits is the normal end. Three 9-bit codes use 27 bits of 4 bytes and leave 5,
    // which pass; 8 or more unread bits fail.
    if (!CheckedDataTaken()) {
        why = "bytes are left after the last code";
        return false;
    }
    return true;
}
