// The archive as the check reads it back: its bytes at any offset, one entry's data as bit
// fields, low bit first, and the bytes those data decode to, counted and taken through the
// CRC-32 in a ring that holds the last of them for the copies of imploded data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos_files.h"

struct ReadBack {
    FileHandle file = 0;         // the archive being checked
    std::vector<uint8_t> block;  // bytes of it from blockStart on
    int64_t blockStart = 0;
    size_t blockCount = 0;       // how many of block hold the archive's bytes
    int64_t damagedOffset = -1;  // set by a test hook only: this byte reads back inverted
};
extern ReadBack readBack;

// The archive's data as read through `file` from now on; nothing of it is held yet.
void StartReadBack(FileHandle file);
// The count bytes at offset; false when the archive ends before them. A read that fails stops
// the program, as every failed file operation does.
bool ReadBackBytes(int64_t offset, uint8_t* destination, size_t count);

// One entry's data as bit fields, taken from ReadBack's block: a decoder holds it as a local
// and reads through it alone.
struct CheckedBits {
    const uint8_t* next = nullptr;      // the next byte of the block not yet in bits
    const uint8_t* blockEnd = nullptr;  // the end of the data's bytes in the block
    int64_t rest = 0;                   // the data's bytes after blockEnd
    int64_t restOffset = 0;             // the archive's offset of the first of them
    uint64_t bits = 0;                  // taken but not yet read, the next one in bit 0
    uint32_t count = 0;                 // how many bits wait in bits

    // The next n (1..16) bits, the first in bit 0; -1 when the data end first.
    int32_t Read(uint32_t n) {
        if (count < n && !Refill(n)) {
            return -1;
        }
        int32_t value = static_cast<int32_t>(bits & ((uint64_t{1} << n) - 1));
        bits >>= n;
        count -= n;
        return value;
    }
    // The next n (1..32) bits as Read would give them, without reading them; `held` says how
    // many of them the data still hold, fewer than n where they end first (the bits past
    // those are no data). Skip then reads up to `held` of them.
    uint32_t Peek(uint32_t n, uint32_t& held) {
        if (count < n) {
            Refill(n);
        }
        held = count < n ? count : n;
        return static_cast<uint32_t>(bits & ((uint64_t{1} << n) - 1));
    }
    void Skip(uint32_t n) {
        bits >>= n;
        count -= n;
    }
    // Whether every byte of the data is taken and fewer than 8 bits of the last are unread:
    // where data that zekpak writes end, their last byte filled up with 0 bits.
    bool Taken() const { return next == blockEnd && rest == 0 && count < 8; }

private:
    // At least n bits in bits: eight bytes at once while the block has them.
    bool Refill(uint32_t n) {
        if (blockEnd - next >= 8) {
            uint64_t word;
            std::memcpy(&word, next, sizeof word);  // little-endian, as every host this runs on
            bits |= word << count;
            next += (63 - count) >> 3;
            count |= 56;
            return true;
        }
        return RefillByBytes(n);
    }
    bool RefillByBytes(uint32_t n);
};

// The bits of the size bytes of data at `start`.
CheckedBits StartCheckedBits(int64_t start, uint32_t size);

// The bytes decoded go into a ring twice the longest element (a string of shrunk data, a copy
// of imploded data), and through the CRC-32 a round of 8192 at a time, so that the last 8192
// bytes are always in the ring and an element never writes over bytes not yet taken.
constexpr uint32_t checkedRoundSize = 8192;
constexpr uint32_t checkedRingSize = 2 * checkedRoundSize;
constexpr uint32_t checkedRingMask = checkedRingSize - 1;

struct CheckedOutput {
    std::vector<uint8_t> ring;  // byte n at n mod checkedRingSize
    uint64_t count = 0;         // bytes decoded
    uint64_t taken = 0;         // of them, those through crc: a multiple of the round
    uint32_t crc = 0xFFFFFFFFu;
};
extern CheckedOutput checkedOutput;

void StartCheckedOutput();
// After each element of at most checkedRoundSize bytes: every full round through the CRC-32.
void TakeCheckedRound();
// After each element of at most checkedRoundSize bytes, with the count of bytes decoded that
// the decoder holds: every full round through the CRC-32.
inline void EndCheckedElement(uint64_t count) {
    checkedOutput.count = count;
    if (count - checkedOutput.taken >= checkedRoundSize) {
        TakeCheckedRound();
    }
}
uint32_t CheckedCrc();  // the CRC-32 of every byte decoded
