// The current entry's compressed data as bit fields, low bit first: the first bit read is
// bit 0 of the first byte and becomes bit 0 of the field. Fields are packed without gaps
// and may span three bytes.
#pragma once

#include <array>
#include <cstdint>

#include "extractor/decode/entry_io.h"

struct BitStream {
    bool restartPending = true;  // the next ReadBits fetches a fresh byte first
    uint8_t pendingBits = 0;     // undelivered bits of the current byte, next one in bit 0
    uint8_t pendingCount = 0;    // 0..8
    int16_t lastFetched = -1;    // last GetCompressedByte result: 0..255, or -1 at the end
};
extern BitStream bitStream;

constexpr std::array<uint8_t, 9> lowBitMasks = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// The next field starts at bit 0 of the entry's first byte; bits left over are dropped.
inline void RestartBitStream() {
    bitStream.restartPending = true;
    bitStream.pendingCount = 0;
}

// The general case of ReadBits: the field reaches the end of the current byte, so one to
// three bytes are fetched. Each is fetched as soon as the one before it is used up, which
// is also when the progress of the entry moves on.
inline int16_t ReadBitsAcrossBytes(uint8_t n) {
    BitStream& stream = bitStream;
    if (stream.restartPending) {
        stream.lastFetched = GetCompressedByte();
        if (stream.lastFetched == -1) {
            return -1;  // no byte yet: the next call tries again
        }
        stream.pendingBits = static_cast<uint8_t>(stream.lastFetched);
        stream.pendingCount = 8;
        stream.restartPending = false;
    }
    if (stream.lastFetched == -1) {
        return -1;  // the data ended before: nothing more is delivered
    }
    uint32_t value = stream.pendingBits;
    uint8_t got = stream.pendingCount;
    while (got < n) {
        stream.lastFetched = GetCompressedByte();
        if (stream.lastFetched == -1) {
            stream.pendingCount = 0;
            return -1;  // cut short by the end of the data: its bits are lost
        }
        value |= static_cast<uint32_t>(stream.lastFetched) << got;
        got = static_cast<uint8_t>(got + 8);
    }
    if (got == n) {
        // The field ends with its byte: the next byte is fetched at once.
        stream.lastFetched = GetCompressedByte();
        if (stream.lastFetched == -1) {
            stream.pendingCount = 0;
        } else {
            stream.pendingBits = static_cast<uint8_t>(stream.lastFetched);
            stream.pendingCount = 8;
        }
    } else {
        uint8_t left = static_cast<uint8_t>(got - n);
        stream.pendingBits = static_cast<uint8_t>(value >> n);
        stream.pendingCount = left;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(value & ((1u << n) - 1)));
}

// The next n (1..16) bits as an unsigned number, or -1 once the data end before n bits
// could be read (those bits are lost). The next byte is fetched as soon as the last bit of
// the current one is handed out. A field inside the current byte costs one compare.
inline int16_t ReadBits(uint8_t n) {
    BitStream& stream = bitStream;
    if (n < stream.pendingCount) {
        uint8_t value = static_cast<uint8_t>(stream.pendingBits & lowBitMasks[n]);
        stream.pendingBits = static_cast<uint8_t>(stream.pendingBits >> n);
        stream.pendingCount = static_cast<uint8_t>(stream.pendingCount - n);
        return value;
    }
    return ReadBitsAcrossBytes(n);
}

// The bit stream held in locals while a decoder's loop runs, so that a bit costs no trip
// through memory: the same bits, each byte fetched at the same moment as ReadBits fetches
// it. Load it after the last ReadBits, then read only through it, and Store it before
// ReadBits is used again. Reads that must start a stream or meet its end go through
// ReadBits itself.
struct BitCursor {
    uint32_t bits = 0;         // undelivered bits of the current byte, next one in bit 0
    uint32_t count = 0;        // 1..8; 0 before the first byte and after the end
    int16_t lastFetched = -1;  // as in BitStream

    static BitCursor Load() {
        const BitStream& stream = bitStream;
        BitCursor cursor;
        cursor.bits = stream.pendingBits;
        cursor.count = stream.restartPending ? 0 : stream.pendingCount;
        cursor.lastFetched = stream.lastFetched;
        return cursor;
    }

    void Store() const {
        BitStream& stream = bitStream;
        stream.pendingBits = static_cast<uint8_t>(bits);
        stream.pendingCount = static_cast<uint8_t>(count);
        stream.lastFetched = lastFetched;
    }

    // The first or the last bits of a stream: ReadBits decides.
    int16_t ThroughReadBits(uint8_t n) {
        Store();
        int16_t value = ReadBits(n);
        *this = Load();
        return value;
    }

    // n bits that the current byte still holds with more to spare: nothing is fetched.
    int16_t TakeFromByte(uint32_t n) {
        uint32_t value = bits & ((1u << n) - 1);
        bits >>= n;
        count -= n;
        return static_cast<int16_t>(value);
    }

    // The same as ReadBits(n), n 1..16.
    inline int16_t Read(uint8_t n) {
        if (n < count) {
            return TakeFromByte(n);
        }
        if (count == 0) {
            return ThroughReadBits(n);
        }
        uint32_t value = bits;
        uint32_t got = count;
        for (;;) {
            // The current byte is used up: the next one is fetched now.
            lastFetched = GetCompressedByte();
            if (lastFetched == -1) {
                count = 0;
                return got == n ? static_cast<int16_t>(value) : int16_t{-1};
            }
            uint32_t byte = static_cast<uint32_t>(lastFetched);
            if (got == n) {
                bits = byte;
                count = 8;
                return static_cast<int16_t>(value);
            }
            value |= byte << got;
            got += 8;
            if (got > n) {
                count = got - n;
                bits = byte >> (8 - count);
                return static_cast<int16_t>(static_cast<uint16_t>(value & ((1u << n) - 1)));
            }
        }
    }

    // The same as ReadBits(n) for n 1..8: at most one byte is fetched, and where the field
    // ends (inside the new byte or with the old one) makes no branch.
    inline int16_t ReadShort(uint8_t n) {
        if (n < count) {
            return TakeFromByte(n);
        }
        if (count == 0) {
            return ThroughReadBits(n);
        }
        uint32_t got = count;
        lastFetched = GetCompressedByte();
        if (lastFetched == -1) {
            count = 0;
            return got == n ? static_cast<int16_t>(bits) : int16_t{-1};
        }
        uint32_t byte = static_cast<uint32_t>(lastFetched);
        uint32_t value = (bits | (byte << got)) & ((1u << n) - 1);
        uint32_t used = n - got;  // 0 when the field ended with the old byte
        bits = byte >> used;
        count = 8 - used;
        return static_cast<int16_t>(value);
    }

    // The same as ReadBits(1).
    inline int16_t ReadOne() {
        if (count > 1) {
            uint32_t bit = bits & 1;
            bits >>= 1;
            --count;
            return static_cast<int16_t>(bit);
        }
        return Read(1);
    }
};

// Whether the decoders take their fast paths where they may. Only tests turn them off, to
// hold the exact paths against them.
struct DecoderPaths {
    bool fast = true;
};
extern DecoderPaths decoderPaths;

// The bit stream on its fast path: 64 bits of the input at a time, loaded straight from the
// archive buffer ahead of where the exact reader would have fetched them. Entered from and
// left for the exact reader's state at a point between two fields, where it gives the exact
// reader the state it would have had: the bits of the current byte, the read position of the
// archive and the count of compressed bytes delivered, which decides the percentages. The
// fast path runs only while no byte it loads is the one that shows the next percentage, the
// last of the entry's data, or the end of the archive buffer.
struct FastBits {
    uint64_t bits = 0;              // bits not yet taken, the next one in bit 0
    uint32_t count = 0;             // how many of them
    const uint8_t* next = nullptr;  // the next byte not yet loaded
    const uint8_t* entered = nullptr;

    // From the exact state; `bits` must hold a byte in progress (the stream has started and
    // not ended).
    static FastBits Enter(const BitCursor& cursor) {
        const ArchiveReader& reader = archiveReader;
        FastBits fast;
        fast.bits = cursor.bits;
        fast.count = cursor.count;
        fast.next = reader.inputBuffer + reader.inputPos - 1;
        fast.entered = fast.next;
        return fast;
    }

    // The first byte that the fast path may not load: where the archive buffer ends, the
    // entry's data end, or the byte whose delivery shows the next percentage.
    static const uint8_t* Limit() {
        const ArchiveReader& reader = archiveReader;
        const EntryCounters& counters = entryCounters;
        const uint8_t* next = reader.inputBuffer + reader.inputPos - 1;
        int64_t room = int64_t{reader.inputCount} - reader.inputPos + 1;
        int64_t left = counters.remainingCompressed;
        if (counters.nextProgressAt >= 1 && counters.nextProgressAt <= left) {
            left -= counters.nextProgressAt;  // the byte at this offset shows the figure
        }
        return next + (left < room ? left : room);
    }

    // At least 56 bits, from 8 bytes that must all be readable.
    void Refill() {
        uint64_t word;
        std::memcpy(&word, next, sizeof word);  // the format is little-endian, as the host
        bits |= word << count;
        next += (63 - count) >> 3;
        count |= 56;
    }

    uint32_t Peek(uint32_t n) const { return static_cast<uint32_t>(bits) & ((1u << n) - 1); }
    void Skip(uint32_t n) {
        bits >>= n;
        count -= n;
    }

    // Back to the exact reader: it holds the rest of the byte in progress and has delivered
    // every byte before it; the whole bytes loaded beyond go back to the archive buffer. With
    // no bit left, the exact reader would have fetched the next byte already.
    void Leave(BitCursor& cursor) {
        if (count == 0) {
            bits = *next++;
            count = 8;
        }
        uint32_t inByte = ((count - 1) & 7) + 1;
        next -= (count - inByte) >> 3;
        cursor.bits = static_cast<uint32_t>(bits) & ((1u << inByte) - 1);
        cursor.count = inByte;
        cursor.lastFetched = next[-1];
        int32_t delivered = static_cast<int32_t>(next - entered);
        archiveReader.inputPos = static_cast<uint16_t>(archiveReader.inputPos + delivered);
        entryCounters.remainingCompressed -= delivered;
    }
};
