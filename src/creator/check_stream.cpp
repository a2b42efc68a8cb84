// Reading the archive back, and the bytes its entries decode to.
#include "creator/check_stream.h"

#include <algorithm>
#include <cstring>

#include "creator/stops.h"
#include "shared/crc32.h"

// Serves the archive's bytes through one cached block, cuts an entry's range into bit fields, and
// runs decoded bytes through a ring window into a CRC-32. ReadBackBytes and ReadCheckedBits share
// the block, so either may replace what the other loaded, and both test Holds before they index
// it. StartReadBack comes before either; StartCheckedData and StartCheckedOutput reset the state
// for an entry.
ReadBack readBack;
CheckedData checkedData;
CheckedOutput checkedOutput;

namespace {

constexpr size_t readBackBlockSize = 10240;

// The block that holds offset, read afresh; false when offset is at or past the archive's end.
bool ReadBlockAt(int64_t offset) {
    ReadBack& back = readBack;
    back.block.resize(readBackBlockSize);
    back.blockStart = offset;
    // Emptied before anything can fail, so that after a false return Holds matches no offset and
    // stale bytes are not served under the new blockStart.
    back.blockCount = 0;
    if (offset < 0 || offset > INT32_MAX) {
        return false;
    }
    CheckFileResult(SeekFile(back.file, static_cast<int32_t>(offset)));
    uint16_t got = 0;
    CheckFileResult(
        ReadFile(back.file, back.block.data(), static_cast<uint16_t>(readBackBlockSize), got));
    back.blockCount = got;
    if (back.damagedOffset >= offset && back.damagedOffset < offset + got) {
        uint8_t& damaged = back.block[static_cast<size_t>(back.damagedOffset - offset)];
        damaged = static_cast<uint8_t>(~damaged);
    }
    return got > 0;
}

bool Holds(int64_t offset) {
    const ReadBack& back = readBack;
    return offset >= back.blockStart &&
           offset < back.blockStart + static_cast<int64_t>(back.blockCount);
}

}  // namespace

void StartReadBack(FileHandle file) {
    readBack.file = file;
    readBack.blockStart = 0;
    readBack.blockCount = 0;
}

bool ReadBackBytes(int64_t offset, uint8_t* destination, size_t count) {
    ReadBack& back = readBack;
    while (count > 0) {
        // A new block starts at the wanted offset itself, unaligned: 12000 bytes from offset 0
        // come as 10240 and then 1760 when the reads are full.
        if (!Holds(offset) && !ReadBlockAt(offset)) {
            return false;
        }
        size_t at = static_cast<size_t>(offset - back.blockStart);
        size_t taken = std::min(count, back.blockCount - at);
        std::memcpy(destination, back.block.data() + at, taken);
        destination += taken;
        offset += static_cast<int64_t>(taken);
        count -= taken;
    }
    return true;
}

void StartCheckedData(int64_t start, uint32_t size) {
    checkedData = {};
    checkedData.next = start;
    checkedData.end = start + size;
}

int32_t ReadCheckedBits(uint8_t n) {
    CheckedData& data = checkedData;
    // Each byte goes in above the bits still waiting: a 9-bit read with none waiting takes two
    // bytes and leaves 7 bits for the next call.
    while (data.count < n) {
        if (data.next >= data.end) {
            return -1;
        }
        if (!Holds(data.next) && !ReadBlockAt(data.next)) {
            return -1;  // the archive ends inside the data
        }
        uint8_t byte = readBack.block[static_cast<size_t>(data.next - readBack.blockStart)];
        data.bits |= uint64_t{byte} << data.count;
        data.count = static_cast<uint8_t>(data.count + 8);
        ++data.next;
    }
    int32_t value = static_cast<int32_t>(data.bits & ((uint64_t{1} << n) - 1));
    data.bits >>= n;
    data.count = static_cast<uint8_t>(data.count - n);
    return value;
}

bool CheckedDataTaken() {
    return checkedData.next == checkedData.end && checkedData.count < 8;
}

void StartCheckedOutput() {
    CheckedOutput& output = checkedOutput;
    output.window.assign(checkedWindowSize, 0);
    output.count = 0;
    output.crc = 0xFFFFFFFFu;
}

void TakeWindowRound() {
    CheckedOutput& output = checkedOutput;
    output.crc = Crc32UpdateBlock(output.window.data(), checkedWindowSize, output.crc);
}

bool CopyCheckedBytes(uint32_t distance, uint32_t length) {
    CheckedOutput& output = checkedOutput;
    if (distance == 0 || distance > checkedWindowSize || distance > output.count) {
        return false;
    }
    // PutCheckedByte raises count each time, so the source moves along and may be a byte just
    // made: distance 1 repeats the last byte.
    for (uint32_t i = 0; i < length; ++i) {
        PutCheckedByte(output.window[(output.count - distance) % checkedWindowSize]);
    }
    return true;
}

uint32_t CheckedCrc() {
    const CheckedOutput& output = checkedOutput;
    // Full rounds are already in crc, so only the rest is added: of 10000 bytes, 8192 went through
    // TakeWindowRound and 1808 go here.
    return ~Crc32UpdateBlock(output.window.data(), output.count % checkedWindowSize, output.crc);
}
