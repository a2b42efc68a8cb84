// Unreduce: the follower sets, the DLE machine and the copies, through the operations the
// driver calls.
#include "extractor/decode/unreduce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractor/decode/entry_io.h"
#include "extractor/decode/window.h"
#include "extractor/extract_entry.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/extractor_fixture.h"

namespace {

// 256 empty follower sets: 256 six-bit counts of 0. After them every byte is a plain 8-bit
// value on a byte boundary.
const std::string emptySets(192, '\0');

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Bytes that are never DLE (90h), so that they pass the machine as they are.
std::string PlainBytes(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<char>((i * 7 + i / 128) % 128));
    }
    return out;
}

struct ExpandCase {
    const char* what;
    uint16_t method;
    std::string input;  // the bytes that enter the DLE machine
    int32_t uncompressedSize;
    std::string expected;
};

std::vector<ExpandCase> ExpandCases() {
    std::string prefix = PlainBytes(300);
    std::string window4096 = PlainBytes(4096);
    return {
        {"DLE 0 is the byte 90h", 5, Bytes({'A', 0x90, 0x00, 'B'}), 3,
         "A\x90"
         "B"},
        {"DLE 85h 02h, factor 1: 8 bytes from 259 back", 2, prefix + Bytes({0x90, 0x85, 0x02}), 308,
         prefix + prefix.substr(300 - 259, 8)},
        {"DLE 7Fh 10h 00h, factor 1: length 127 + 16, distance 1", 2,
         Bytes({'x', 'y', 0x90, 0x7F, 0x10, 0x00}), 148, "xy" + std::string(146, 'y')},
        {"factor 4, distance 4096: the byte at windowPos", 5,
         window4096 + Bytes({0x90, 0xF0, 0xFF}), 4099, window4096 + window4096.substr(0, 3)},
        {"a copy at the very start writes zeros", 5, Bytes({0x90, 0x01, 0x05}), 4,
         std::string(4, '\0')},
        {"a copy past uncompressedSize is written whole, then decoding stops", 5,
         Bytes({'a', 'b', 0x90, 0x05, 0x01, 'Z', 'Z'}), 4, "ab" + std::string("abababab")},
        {"factor 2: high 2 bits of the distance, length mask 3Fh", 3,
         prefix + Bytes({0x90, 0x40, 0x00}), 303, prefix + prefix.substr(300 - 257, 3)},
        {"factor 3: length mask 1Fh takes an extra length byte", 4,
         Bytes({'k', 0x90, 0x1F, 0x01, 0x00}), 1 + 35, "k" + std::string(35, 'k')},
        {"data that end end the entry", 5, "", 3, ""},
        {"uncompressedSize 0 decodes nothing", 5, Bytes({'A'}), 0, ""},
    };
}

// A follower-set block in stream order: sets for bytes 255 down to 0.
void PutFollowerSets(const std::vector<std::pair<uint8_t, std::string>>& sets, BitWriter& bits) {
    for (int s = 255; s >= 0; --s) {
        std::string followers;
        for (const auto& [byte, list] : sets) {
            if (byte == s) {
                followers = list;
            }
        }
        bits.Put(static_cast<uint32_t>(followers.size()), 6);
        for (char f : followers) {
            bits.Put(static_cast<uint8_t>(f), 8);
        }
    }
}

}  // namespace

TEST(FollowerIndexWidth, IsTheBitsOfNMinusOneAtLeastOne) {
    const uint8_t expected[] = {1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (uint16_t n = 1; n <= 32; ++n) {
        EXPECT_EQ(FollowerIndexWidth(n), expected[n]) << n;
    }
}

TEST_F(ExtractorTest, UnreduceExpandsDleSequences) {
    for (const ExpandCase& c : ExpandCases()) {
        SCOPED_TRACE(c.what);
        StartEntry(c.method, emptySets + c.input, c.uncompressedSize);
        ASSERT_TRUE(AllocUnreduceTables());
        Unreduce();
        EXPECT_EQ(Output(), c.expected);
        FreeUnreduceTables();
    }
}

TEST_F(ExtractorTest, UnreduceWithSizeZeroStillReadsTheFollowerSets) {
    StartEntry(5, emptySets, 0);
    ASSERT_TRUE(AllocUnreduceTables());
    Unreduce();
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(entryCounters.remainingCompressed, 0);  // the walk lands on the next header
    FreeUnreduceTables();
}

TEST_F(ExtractorTest, UnreduceIndexesFollowerSets) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, std::string>> sets;
        std::vector<std::pair<uint32_t, unsigned>> fields;  // value, width
        std::string expected;
    };
    const Case cases[] = {
        {"3 followers take a 2-bit index; 1 follower a flag and a 1-bit index",
         {{0, "abc"}, {'a', "q"}},
         {
             {0, 1},
             {2, 2},    // byte 0's set, index 2: c
             {'a', 8},  // c has no set: a plain byte
             {0, 1},
             {0, 1},    // a's one follower: q
             {'z', 8},  // q has no set: a plain byte
             {'Z', 8},  // z has no set either
         },
         "caqzZ"},
        {"flag 1 reads a plain byte even where a set exists",
         {{0, "abc"}},
         {{1, 1}, {'M', 8}},
         "M"},
        {"an index past the followers read yields 0",
         {{0, "abc"}},
         {{0, 1}, {3, 2}},
         std::string(1, '\0')},
        {"the byte that entered the machine selects the set: 0 after DLE 0, not 90h",
         {{0x90, std::string(1, '\0')}, {0, "w"}},
         {
             {1, 1},
             {0x90, 8},  // byte 0's set is not used: a plain DLE
             {0, 1},
             {0, 1},  // DLE's one follower, 0: DLE 0 writes 90h
             {0, 1},
             {0, 1},  // byte 0's set, not 90h's: w
         },
         "\x90w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter bits;
        PutFollowerSets(c.sets, bits);
        for (const auto& [value, width] : c.fields) {
            bits.Put(value, width);
        }
        StartEntry(5, bits.Bytes(), static_cast<int32_t>(c.expected.size()));
        ASSERT_TRUE(AllocUnreduceTables());
        Unreduce();
        EXPECT_EQ(Output(), c.expected);
        FreeUnreduceTables();
    }
}

TEST_F(ExtractorTest, UnreduceKeepsTheFirst32OfALargerFollowerCount) {
    BitWriter bits;
    // Byte 255's set claims 40 followers: all 40 bytes are read, the first 32 kept.
    bits.Put(40, 6);
    for (uint32_t i = 1; i <= 40; ++i) {
        bits.Put(i, 8);
    }
    for (int s = 254; s >= 0; --s) {
        bits.Put(0, 6);
    }
    bits.Put(255, 8);   // byte 0 has no set: plain 255
    bits.Put(0, 1);     // 255's set holds 32: a 5-bit index
    bits.Put(31, 5);    // its 32nd follower
    bits.Put(0xAA, 8);  // 32 has no set: the next field is a plain byte again
    StartEntry(5, bits.Bytes(), 3);
    ASSERT_TRUE(AllocUnreduceTables());
    Unreduce();
    EXPECT_EQ(unreduceTables.followerSets.indexWidth[255], 5);  // 32 followers
    EXPECT_EQ(Output(), "\xFF\x20\xAA");
    FreeUnreduceTables();
}

TEST_F(ExtractorTest, AllocUnreduceTablesClearsTheSetsAndTakesA4096ByteWindow) {
    StartEntry(2, "");
    window.windowSize = 8192;
    ASSERT_TRUE(AllocUnreduceTables());
    EXPECT_EQ(window.windowSize, 4096);
    ASSERT_NE(window.reservedBlock, nullptr);
    for (int s = 0; s < 256; ++s) {
        const FollowerSets& sets = unreduceTables.followerSets;
        ASSERT_EQ(sets.indexWidth[static_cast<size_t>(s)], 0);
        for (uint8_t follower : sets.followers[static_cast<size_t>(s)]) {
            ASSERT_EQ(follower, 0);
        }
    }
    FreeUnreduceTables();
    EXPECT_EQ(window.reservedBlock, nullptr);
    EXPECT_EQ(unreduceTables.reservedBlock, nullptr);
    FreeUnreduceTables();  // a second release passes over blocks no longer held
}

TEST_F(ExtractorTest, AllocUnreduceTablesFailsWhenABlockIsRefused) {
    struct Case {
        const char* what;
        uint16_t paragraphsLeft;  // beyond the two I/O buffers
        bool windowAskedFor;
    };
    const Case cases[] = {
        {"the follower sets are refused: nothing more is asked for", 544, false},
        {"the window is refused", 545 + 256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartEntry(5, "");
        window.windowSize = 8192;
        SetArenaParagraphs(static_cast<uint16_t>(2 * 513 + c.paragraphsLeft));
        EXPECT_FALSE(AllocUnreduceTables());
        EXPECT_EQ(window.reservedBlock, nullptr);
        EXPECT_EQ(window.windowSize, c.windowAskedFor ? 4096 : 8192);
        FreeUnreduceTables();
        EXPECT_EQ(unreduceTables.reservedBlock, nullptr);
        MemBlock all = nullptr;  // every paragraph is free again
        EXPECT_EQ(AllocBlock(all, static_cast<uint16_t>(16 * (c.paragraphsLeft - 1))), 0);
        FreeBlock(all);
    }
}
