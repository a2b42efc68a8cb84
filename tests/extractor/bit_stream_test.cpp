// ReadBits over small entries.
#include "extractor/decode/bit_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/extractor_fixture.h"

namespace {

// One entry's bytes and the widths read from it in turn. The i-th read must give expected[i], so
// widths and expected have the same length.
struct ReadBitsCase {
    std::vector<uint8_t> data, widths;
    std::vector<int16_t> expected;
};

// Fields leave a byte from its low end: 0xB5 is 181, so 3 bits give 181 & 7 = 5 and the next 5
// give 181 >> 3 = 22.
const ReadBitsCase readBitsCases[] = {
    {{0xB5, 0x01}, {3, 5, 1}, {5, 22, 1}},                // fields cross a byte boundary
    {{0xB5, 0x01}, {9}, {437}},                           // one field over both bytes
    {{0xB5, 0x01}, {9, 9}, {437, -1}},                    // 7 bits left are not enough: -1
    {{0xFF, 0xFF, 0xFF}, {15, 9, 1}, {0x7FFF, 511, -1}},  // the last field ends the data
    {{}, {1, 1}, {-1, -1}},                               // no data at all
    {{0x00, 0xE0, 0x1F}, {5, 13, 6}, {0, 0x1F00, 7}},     // 13 bits take 3, 8 and 2
    {{0xFF, 0xFF}, {16}, {-1}},                           // sixteen 1 bits read as -1
};

}  // namespace

TEST_F(ExtractorTest, ReadBitsTakesFieldsLowBitFirst) {
    for (const ReadBitsCase& c : readBitsCases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        // Built from the iterator range, so that a zero byte, as in the case starting with 0x00,
        // does not end the string.
        StartEntry(1, std::string(c.data.begin(), c.data.end()));
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(ReadBits(c.widths[i]), c.expected[i]) << "field " << i;
        }
    }
}

TEST_F(ExtractorTest, RestartDropsTheBitsOfThePreviousEntry) {
    StartEntry(1, "\xFF\x0F");
    EXPECT_EQ(ReadBits(3), 7);
    // Five 1 bits of 0xFF are still unread here; if they survived the restart, the next two bits
    // would read as 3 instead of 2.
    StartEntry(1, "\x02");
    EXPECT_EQ(ReadBits(2), 2);
}

namespace {

// The bit stream read the plain way, one take at a time, counting the bytes fetched.
struct ReferenceBits {
    std::vector<uint8_t> data;
    // Also counts the one fetch that finds the end, so it can reach data.size() + 1.
    size_t fetched = 0;
    bool restart = true;
    uint8_t bits = 0, count = 0;
    // Once a fetch after the first byte has set this to -1, every later Read fails without
    // fetching again.
    int last = -1;

    int Fetch() { return fetched < data.size() ? data[fetched++] : (fetched++, -1); }

    int Read(unsigned n) {
        if (restart) {
            last = Fetch();
            if (last == -1) {
                // The restart stays pending, so on empty data each Read comes back here and
                // fetched stays 0.
                --fetched;  // nothing was there to count
                return -1;
            }
            bits = static_cast<uint8_t>(last);
            count = 8;
            restart = false;
        }
        unsigned remaining = n;
        unsigned value = 0;
        while (remaining > 0 && last != -1) {
            unsigned take = std::min<unsigned>(remaining, count);
            // n - remaining bits are already placed, so the new ones go above them: 9 bits of B5
            // 01 are 181 + (1 << 8) = 437.
            value |= (bits & ((1u << take) - 1)) << (n - remaining);
            bits = static_cast<uint8_t>(bits >> take);
            remaining -= take;
            count = static_cast<uint8_t>(count - take);
            // The next byte is fetched as soon as this one is used up, even if the field is
            // complete. Reading 8 bits of a 3-byte entry therefore leaves 1 byte unfetched, not 2.
            if (count == 0) {
                last = Fetch();
                if (last == -1) {
                    break;
                }
                bits = static_cast<uint8_t>(last);
                count = 8;
            }
        }
        // A field that ends exactly with the data is still good, though last is already -1. The
        // cast makes sixteen 1 bits -1, the same value as a failure.
        return remaining == 0 ? static_cast<int16_t>(value) : -1;
    }
};

// A fixed sequence of numbers for randomised cases, the same on every run.
struct PseudoRandom {
    // Every draw advances this one state, so adding or removing a draw changes all the cases after
    // it.
    uint32_t seed;
    uint32_t operator()() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    }
    std::vector<uint8_t> Bytes(size_t count) {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>((*this)());
        }
        return bytes;
    }
};

}  // namespace

TEST_F(ExtractorTest, ReadBitsFetchesEachByteWhenThePreviousIsUsedUp) {
    PseudoRandom next{12345u};
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 39 bytes, at most 312 bits, while 60 reads average about 510, so
        // rounds usually run past the end too.
        std::vector<uint8_t> data = next.Bytes(next() % 40);
        StartEntry(1, std::string(data.begin(), data.end()));
        ReferenceBits reference{data};
        for (int call = 0; call < 60; ++call) {
            uint8_t width = static_cast<uint8_t>(1 + next() % 16);
            int expected = reference.Read(width);
            ASSERT_EQ(ReadBits(width), expected) << "round " << round << " call " << call;
            // The fetch that found the end took no byte, hence the cap at the data's size.
            size_t consumed = std::min(reference.fetched, data.size());
            ASSERT_EQ(entryCounters.remainingCompressed,
                      static_cast<int32_t>(data.size() - consumed))
                << "round " << round << " call " << call;
        }
    }
}

TEST_F(ExtractorTest, BitCursorReadsWhatReadBitsReads) {
    PseudoRandom next{777u};
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> data = next.Bytes(next() % 40);
        StartEntry(1, std::string(data.begin(), data.end()));
        ReferenceBits reference{data};
        BitCursor cursor = BitCursor::Load();
        for (int call = 0; call < 60; ++call) {
            // Width 1 is drawn more often than the others, to exercise ReadOne.
            uint8_t width = static_cast<uint8_t>(next() % 3 == 0 ? 1 : 1 + next() % 16);
            int expected = reference.Read(width);
            int16_t got = width == 1                      ? cursor.ReadOne()
                          : width <= 8 && next() % 2 == 0 ? cursor.ReadShort(width)
                                                          : cursor.Read(width);
            ASSERT_EQ(got, expected) << "round " << round << " call " << call;
            // Now and then the cursor hands the stream back, the counters are as ReadBits
            // leaves them, and the cursor takes the stream again.
            if (next() % 5 == 0) {
                cursor.Store();
                size_t consumed = std::min(reference.fetched, data.size());
                ASSERT_EQ(entryCounters.remainingCompressed,
                          static_cast<int32_t>(data.size() - consumed))
                    << "round " << round << " call " << call;
                // ReadBits must go on at the bit where the cursor stopped. It moves the stream
                // past the cursor's position, so the cursor is loaded anew, and the reference
                // reads the same bit to stay in step.
                ASSERT_EQ(ReadBits(1), reference.Read(1));
                cursor = BitCursor::Load();
            }
        }
    }
}
