// The current entry's compressed data as bit fields, low bit first: the first bit read is
// bit 0 of the first byte and becomes bit 0 of the field. Fields are packed without gaps
// and may span three bytes.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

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
// entry's available bytes (AvailableEntryBytes) ahead of where the exact reader would have
// fetched them. Entered from and left for the exact reader's state at a point between two
// fields, where it gives the exact reader the state it would have had: the bits of the
// current byte and the bytes delivered, which decide the percentages. It loads no byte past
// the available ones: the byte that shows the next percentage, the end of the entry's data
// and the end of the archive buffer are the exact reader's.
//
// A loop on it refills while CanRefill(), then decodes elements from the bits it holds
// without looking at the input: whatever it decodes between two refills must take fewer than
// refillBits bits, which each decoder states by a static_assert on its widest element.
struct FastBits {
    // A refill loads this many bytes at once and holds at least refillBits bits after it.
    static constexpr uint32_t refillBytes = sizeof(uint64_t);
    static constexpr uint32_t refillBits = 56;
    // A refill is made only while `next` stands this far or more before the end of the
    // available bytes, so that the bytes it loads, and the byte in progress when the loop
    // leaves, are all available ones.
    static constexpr uint32_t stopMargin = refillBytes;
    // A loop is entered only with the room for one refill at least.
    static constexpr uint32_t enterMargin = stopMargin;

    uint64_t bits = 0;              // bits not yet taken, the next one in bit 0
    uint32_t count = 0;             // how many of them
    const uint8_t* next = nullptr;  // the next byte not yet loaded
    const uint8_t* entered = nullptr;
    const uint8_t* stop = nullptr;   // the last place a refill may load from
    const uint8_t* limit = nullptr;  // the first byte not available

    // Whether a loop may start from the exact state: the stream has a byte in progress (it has
    // started and not ended), and `input` holds enough bytes.
    static bool CanEnter(const BitCursor& cursor, const EntryBytes& input) {
        return cursor.count != 0 && input.count >= enterMargin;
    }

    static FastBits Enter(const BitCursor& cursor, const EntryBytes& input) {
        assert(CanEnter(cursor, input));
        FastBits fast;
        fast.bits = cursor.bits;
        fast.count = cursor.count;
        fast.next = input.next;
        fast.entered = input.next;
        fast.stop = input.next + (input.count - stopMargin);
        fast.limit = input.next + input.count;
        return fast;
    }

    bool CanRefill() const { return next <= stop; }

    // At least refillBits bits, from refillBytes bytes that must all be available.
    void Refill() {
        uint64_t word;
        std::memcpy(&word, next, sizeof word);  // the format is little-endian, as the host
        bits |= word << count;
        next += (63 - count) >> 3;
        count |= refillBits;
    }

    uint32_t Peek(uint32_t n) const { return static_cast<uint32_t>(bits) & ((1u << n) - 1); }
    void Skip(uint32_t n) {
        bits >>= n;
        count -= n;
    }

    // Back to the exact reader: it holds the rest of the byte in progress and has delivered
    // every byte before it; the whole bytes loaded beyond go back to the archive buffer. A bit
    // is always left, since a loop takes fewer than refillBits between two refills and enters
    // with a byte in progress; with none left the exact reader would have fetched the next byte
    // already.
    void Leave(BitCursor& cursor) {
        assert(count > 0);
        uint32_t inByte = ((count - 1) & 7) + 1;
        next -= (count - inByte) >> 3;
        assert(next >= entered && next <= limit);
        cursor.bits = static_cast<uint32_t>(bits) & ((1u << inByte) - 1);
        cursor.count = inByte;
        cursor.lastFetched = next[-1];
        ConsumeEntryBytes(static_cast<uint32_t>(next - entered));
    }
};
