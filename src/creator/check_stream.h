// The archive as the check reads it back: its bytes at any offset, one entry's data as bit
// fields, low bit first, and the bytes those data decode to, counted and taken through the
// CRC-32 in a window that holds the last 8192 of them for the copies of imploded data.
#pragma once

#include <cstddef>
#include <cstdint>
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

// One entry's data, from `next` to `end`, as bit fields.
struct CheckedData {
    int64_t next = 0;   // offset of the next byte that goes into bits
    int64_t end = 0;    // offset just after the data
    uint64_t bits = 0;  // taken but not yet read, the next one in bit 0
    uint8_t count = 0;  // how many bits wait in bits
};
extern CheckedData checkedData;

void StartCheckedData(int64_t start, uint32_t size);
// The next n (1..16) bits, the first in bit 0; -1 when the data end first.
int32_t ReadCheckedBits(uint8_t n);
// Whether every byte of the data has been taken, fewer than 8 bits of the last one unread:
// where data that zekpak writes end, their last byte filled with 0 bits.
bool CheckedDataTaken();

// The bytes decoded: all of them count and go through the CRC-32, the last 8192 are held.
constexpr uint32_t checkedWindowSize = 8192;
struct CheckedOutput {
    std::vector<uint8_t> window;  // byte n at n mod checkedWindowSize
    uint64_t count = 0;           // bytes decoded
    uint32_t crc = 0xFFFFFFFFu;   // the register over the bytes before the window's last round
};
extern CheckedOutput checkedOutput;

void StartCheckedOutput();
inline void PutCheckedByte(uint8_t b);
// A copy of length bytes from distance (1..8192) back; false when that reaches before the
// first byte.
bool CopyCheckedBytes(uint32_t distance, uint32_t length);
uint32_t CheckedCrc();  // the CRC-32 of every byte decoded

void TakeWindowRound();  // the window's bytes through the CRC-32, once it is full

inline void PutCheckedByte(uint8_t b) {
    CheckedOutput& output = checkedOutput;
    output.window[output.count % checkedWindowSize] = b;
    ++output.count;
    if (output.count % checkedWindowSize == 0) {
        TakeWindowRound();
    }
}
