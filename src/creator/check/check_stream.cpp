// Reading the archive back, and the bytes its entries decode to.
#include "creator/check/check_stream.h"

#include <algorithm>
#include <climits>

#include "creator/stops.h"
#include "shared/crc32.h"

// Reads the archive through a single block held in memory and keeps the state of the decoded
// output. ReadBackBytes copies out of that block, while a CheckedBits points straight into it, so
// reading elsewhere in the archive during a decoding would replace the bytes under the decoder.
// StartReadBack comes before any reading, and StartCheckedOutput before each decoding, whose
// result CheckedCrc then gives.
ReadBack readBack;
CheckedOutput checkedOutput;

namespace {

constexpr size_t readBackBlockSize = 10240;

// The block from offset on, read afresh; false when offset is at or past the archive's end.
bool ReadBlockAt(int64_t offset) {
    ReadBack& back = readBack;
    back.block.resize(readBackBlockSize);
    back.blockStart = offset;
    back.blockCount = 0;
    // SeekFile takes a signed 32-bit offset, so a larger one is answered as past the end.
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

// With blockCount 0 no offset is held, which is how StartReadBack forces a fresh read.
bool Holds(int64_t offset) {
    const ReadBack& back = readBack;
    return offset >= back.blockStart &&
           offset < back.blockStart + static_cast<int64_t>(back.blockCount);
}

// The bits' window on the block that holds `offset`, read if need be; false when the archive
// ends there.
bool TakeBlockAt(CheckedBits& bits, int64_t offset, int64_t size) {
    if (!Holds(offset) && !ReadBlockAt(offset)) {
        return false;
    }
    const ReadBack& back = readBack;
    size_t at = static_cast<size_t>(offset - back.blockStart);
    // The window stops at the end of the data even if the block goes on. With a block from 0 of
    // 10240 bytes, 500 bytes at 10000 give a window of 240 and a rest of 260 from 10240.
    size_t inBlock = std::min<size_t>(back.blockCount - at, static_cast<size_t>(size));
    bits.next = back.block.data() + at;
    bits.blockEnd = bits.next + inBlock;
    bits.rest = size - static_cast<int64_t>(inBlock);
    bits.restOffset = offset + static_cast<int64_t>(inBlock);
    return true;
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
        // A range may cross blocks; on false the destination can already be partly filled.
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

CheckedBits StartCheckedBits(int64_t start, uint32_t size) {
    CheckedBits bits;
    bits.rest = size;
    bits.restOffset = start;
    return bits;
}

bool CheckedBits::RefillByBytes(uint32_t n) {
    while (count < n) {
        if (next == blockEnd) {
            if (rest == 0 || !TakeBlockAt(*this, restOffset, rest)) {
                return false;
            }
            continue;
        }
        // After an eight-byte refill, bits may already hold some bits of this byte above count.
        // They are the same bits, so OR leaves them right where an addition would not.
        bits |= uint64_t{*next++} << count;
        count += 8;
    }
    return true;
}

void StartCheckedOutput() {
    CheckedOutput& output = checkedOutput;
    output.ring.assign(checkedRingSize, 0);
    output.count = 0;
    output.taken = 0;
    output.crc = 0xFFFFFFFFu;
}

void TakeCheckedRound() {
    CheckedOutput& output = checkedOutput;
    while (output.count - output.taken >= checkedRoundSize) {
        // taken is a multiple of 8192, so a round starts at 0 or 8192 in the ring and never wraps.
        output.crc = Crc32UpdateBlock(output.ring.data() + (output.taken & checkedRingMask),
                                      checkedRoundSize, output.crc);
        output.taken += checkedRoundSize;
    }
}

uint32_t CheckedCrc() {
    const CheckedOutput& output = checkedOutput;
    // Fewer than 8192 bytes remain after the last full round, so they too lie in one piece.
    return ~Crc32UpdateBlock(output.ring.data() + (output.taken & checkedRingMask),
                             static_cast<size_t>(output.count - output.taken), output.crc);
}
