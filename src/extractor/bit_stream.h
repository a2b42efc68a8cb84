// The current entry's compressed data as bit fields, low bit first: the first bit read is
// bit 0 of the first byte and becomes bit 0 of the field. Fields are packed without gaps
// and may span three bytes.
#pragma once

#include <array>
#include <cstdint>

#include "extractor/entry_output.h"

struct BitStream {
    bool restartPending = true;  // the next ReadBits fetches a fresh byte first
    uint8_t pendingBits = 0;     // undelivered bits of the current byte, next one in bit 0
    uint8_t pendingCount = 0;    // 0..8
    int16_t lastFetched = -1;    // last GetCompressedByte result: 0..255, or -1 at the end
};
extern BitStream bitStream;

constexpr std::array<uint8_t, 9> lowBitMasks = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// The next field starts at bit 0 of the entry's first byte; bits left over are dropped.
inline void RestartBitStream() { bitStream.restartPending = true; }

// The next n (1..16) bits as an unsigned number, or -1 once the data end before n bits
// could be read (those bits are lost). The next byte is fetched as soon as the last bit of
// the current one is handed out.
inline int16_t ReadBits(uint8_t n) {
    BitStream& stream = bitStream;
    if (stream.restartPending) {
        stream.lastFetched = GetCompressedByte();
        if (stream.lastFetched == -1) {
            return -1;
        }
        stream.pendingBits = static_cast<uint8_t>(stream.lastFetched);
        stream.pendingCount = 8;
        stream.restartPending = false;
    }
    uint8_t remaining = n;
    uint32_t value = 0;
    while (remaining > 0 && stream.lastFetched != -1) {
        uint8_t take = remaining < stream.pendingCount ? remaining : stream.pendingCount;
        value |= static_cast<uint32_t>(stream.pendingBits & lowBitMasks[take]) << (n - remaining);
        stream.pendingBits = static_cast<uint8_t>(stream.pendingBits >> take);
        remaining = static_cast<uint8_t>(remaining - take);
        stream.pendingCount = static_cast<uint8_t>(stream.pendingCount - take);
        if (stream.pendingCount == 0) {
            stream.lastFetched = GetCompressedByte();
            if (stream.lastFetched == -1) {
                break;
            }
            stream.pendingBits = static_cast<uint8_t>(stream.lastFetched);
            stream.pendingCount = 8;
        }
    }
    return remaining == 0 ? static_cast<int16_t>(static_cast<uint16_t>(value)) : int16_t{-1};
}
