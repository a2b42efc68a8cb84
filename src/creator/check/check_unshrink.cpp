// The check's decoder of shrunk data.
#include "creator/check/check_unshrink.h"

#include "shared/shrink_codes.h"

CheckUnshrinkTables checkUnshrinkTables;

namespace {

constexpr uint32_t handedOutCodes = shrinkCodeCount - shrinkFirstFreeCode;

void ResetTables() {
    CheckUnshrinkTables& tables = checkUnshrinkTables;
    tables.parentCode.assign(shrinkCodeCount, -1);
    tables.lastByte.assign(shrinkCodeCount, 0);
    tables.stringLength.assign(shrinkCodeCount, 1);
    for (uint16_t code = 0; code < 256; ++code) {
        tables.lastByte[code] = static_cast<uint8_t>(code);
    }
    tables.childCount.assign(shrinkCodeCount, 0);
    tables.freeCodes.resize(handedOutCodes);
    for (uint16_t code = shrinkFirstFreeCode; code < shrinkCodeCount; ++code) {
        tables.freeCodes[code - shrinkFirstFreeCode] = code;
    }
    tables.freeCount = handedOutCodes;
    tables.nextFree = 0;
}

// Frees every code that has no child when the clear begins: the codes in use that are leaves
// then, and with those not in use (which have no child either) they make the new free list,
// lowest first. The links are cut only once the list is made, so that a code whose children
// all go stays.
void PartialClear() {
    CheckUnshrinkTables& tables = checkUnshrinkTables;
    int16_t* const parentCode = tables.parentCode.data();
    uint16_t* const childCount = tables.childCount.data();
    uint16_t* const freeCodes = tables.freeCodes.data();
    uint32_t freeCount = 0;
    for (uint16_t code = shrinkFirstFreeCode; code < shrinkCodeCount; ++code) {
        freeCodes[freeCount] = code;
        freeCount += childCount[code] == 0 ? 1 : 0;
    }
    for (uint32_t i = 0; i < freeCount; ++i) {
        uint16_t code = freeCodes[i];
        if (parentCode[code] != -1) {
            --childCount[static_cast<uint16_t>(parentCode[code])];
            parentCode[code] = -1;
        }
    }
    tables.freeCount = freeCount;
    tables.nextFree = 0;
}

bool TooMany(std::string& why, uint32_t size) {
    why = "they decode to more than the file's " + std::to_string(size) + " bytes";
    return false;
}

}  // namespace

bool CheckShrunkData(CheckedBits& bits, uint32_t size, std::string& why) {
    CheckUnshrinkTables& tables = checkUnshrinkTables;
    ResetTables();
    int16_t* const parentCode = tables.parentCode.data();
    uint8_t* const lastByte = tables.lastByte.data();
    uint16_t* const stringLength = tables.stringLength.data();
    uint16_t* const childCount = tables.childCount.data();
    CheckedOutput& output = checkedOutput;
    uint8_t* const ring = output.ring.data();
    uint64_t count = output.count;
    uint64_t previousStart = 0;  // where the previous code's string begins
    uint8_t width = shrinkFirstWidth;
    int32_t previous = -1;
    // A code's string, from its end back along the parent links (which never loop: a code
    // only ever gets a parent that was in use before it), into the ring from `count` on.
    auto putString = [&](uint16_t code) {
        uint64_t at = count + stringLength[code] - 1;
        while (code >= shrinkFirstFreeCode) {
            ring[at-- & checkedRingMask] = lastByte[code];
            code = static_cast<uint16_t>(parentCode[code]);
        }
        ring[at & checkedRingMask] = static_cast<uint8_t>(code);
    };
    for (;;) {
        int32_t code = bits.Read(width);
        if (code < 0) {
            break;
        }
        if (code == shrinkControlCode) {
            int32_t control = bits.Read(width);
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
            // The first code is a byte, and defines nothing.
            if (current > 255 || size == 0) {
                why = "the first code, " + std::to_string(current) + ", is no byte of the file";
                return false;
            }
            ring[0] = static_cast<uint8_t>(current);
            count = 1;
            previous = current;
            continue;
        }
        // The previous string and the first byte of this one make the next code's string.
        auto defineNext = [&](uint8_t first) {
            uint16_t added = tables.freeCodes[tables.nextFree++];
            parentCode[added] = static_cast<int16_t>(previous);
            lastByte[added] = first;
            stringLength[added] =
                static_cast<uint16_t>(stringLength[static_cast<uint16_t>(previous)] + 1);
            ++childCount[static_cast<uint16_t>(previous)];
        };
        bool room = tables.nextFree < tables.freeCount;
        if (current < 256 || parentCode[current] != -1) {
            if (count + stringLength[current] > size) {
                return TooMany(why, size);
            }
            putString(current);
            if (room) {
                defineNext(ring[count & checkedRingMask]);
            }
        } else {
            // A code not defined yet can only be the one this code defines: the previous
            // string and its own first byte.
            if (!room || current != tables.freeCodes[tables.nextFree]) {
                why = "code " + std::to_string(current) + " is used before it is defined";
                return false;
            }
            defineNext(ring[previousStart & checkedRingMask]);
            if (count + stringLength[current] > size) {
                return TooMany(why, size);
            }
            putString(current);
        }
        previousStart = count;
        count += stringLength[current];
        previous = current;
        EndCheckedElement(count);
    }
    output.count = count;
    if (!bits.Taken()) {
        why = "bytes are left after the last code";
        return false;
    }
    return true;
}
