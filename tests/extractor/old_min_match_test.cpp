// Imploded entries whose shortest copy the first writers took from the dictionary size:
// ExtractEntry reads them again with that rule when the CRC-32 says the first reading is
// wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractor/entry_output.h"
#include "extractor/unimplode.h"
#include "extractor/unzek_driver.h"
#include "support/archive_builder.h"
#include "support/extractor_fixture.h"

namespace {

constexpr uint16_t flag8k = 0x0002;
constexpr uint16_t flagLiteralTree = 0x0004;

void PutByte(BitWriter& bits, uint32_t b) {
    bits.Put(b, 8);
}

// Most significant bit first, as codes stand in the stream.
void PutCode(BitWriter& bits, uint32_t code, unsigned bitLength) {
    for (unsigned p = bitLength; p-- > 0;) {
        bits.Put((code >> p) & 1u, 1);
    }
}

// Trees whose every symbol has a code of the full width: 64 symbols of 6 bits (s has the
// code 63 - s), and with the literal tree 256 of 8 bits (255 - s).
BitWriter FlatTrees(uint16_t flags) {
    BitWriter bits;
    if ((flags & flagLiteralTree) != 0) {
        PutByte(bits, 15);
        for (int i = 0; i < 16; ++i) {
            PutByte(bits, 0xF7);
        }
    }
    for (int tree = 0; tree < 2; ++tree) {
        PutByte(bits, 3);
        for (int i = 0; i < 4; ++i) {
            PutByte(bits, 0xF5);
        }
    }
    return bits;
}

void PutLiteral(BitWriter& bits, uint8_t b, uint16_t flags) {
    bits.Put(1, 1);
    if ((flags & flagLiteralTree) != 0) {
        PutCode(bits, 255u - b, 8);
    } else {
        bits.Put(b, 8);
    }
}

// A copy of `distance` with length symbol 0: the shortest copy, 2 or 3 bytes by the rule.
void PutShortestCopy(BitWriter& bits, uint32_t distance, uint16_t flags) {
    unsigned lowBits = (flags & flag8k) != 0 ? 7 : 6;
    bits.Put(0, 1);
    bits.Put((distance - 1) & ((1u << lowBits) - 1), lowBits);
    PutCode(bits, 63 - ((distance - 1) >> lowBits), 6);
    PutCode(bits, 63, 6);  // length symbol 0
}

std::string Abc(uint16_t flags) {
    BitWriter bits = FlatTrees(flags);
    PutLiteral(bits, 'a', flags);
    PutLiteral(bits, 'b', flags);
    PutLiteral(bits, 'c', flags);
    PutShortestCopy(bits, 3, flags);
    return bits.Bytes();
}

struct RetryCase {
    const char* what;
    uint16_t flags;
    std::string data;
    std::string content;  // what the entry's CRC-32 and size are taken from
    bool intact;          // the extraction ends without a CRC warning
};

}  // namespace

class OldMinMatchTest : public ExtractorTest {
protected:
    // The bytes the later rule alone makes of an entry.
    std::string StandardReading(const EntryStart& start) {
        StartEntry(start);
        EXPECT_TRUE(AllocUnimplodeTables());
        Unimplode();
        std::string bytes = Output();
        FreeUnimplodeTables();
        return bytes;
    }
};

TEST_F(OldMinMatchTest, ExtractEntryReadsEitherRuleAndWarnsWithTheLaterRulesBytes) {
    std::vector<RetryCase> cases = {
        {"8K, two trees, old rule: copies of 3 to 321", flag8k, Abc(flag8k), "abcabc", true},
        {"4K, three trees, old rule: copies of 2 to 320", flagLiteralTree, Abc(flagLiteralTree),
         "abcab", true},
        {"8K, two trees, later rule: the first reading matches", flag8k, Abc(flag8k), "abcab",
         true},
        {"4K, three trees, later rule: the first reading matches", flagLiteralTree,
         Abc(flagLiteralTree), "abcabc", true},
        {"8K, two trees, matching neither rule", flag8k, Abc(flag8k), "abcabd", false},
        {"4K, three trees, matching neither rule", flagLiteralTree, Abc(flagLiteralTree), "abcaz",
         false},
        {"flags that agree are read once", flag8k | flagLiteralTree, Abc(flag8k | flagLiteralTree),
         "abcab", false},
    };
    {
        // The old rule's shorter copies need one element more than the data hold: its
        // literal, read from 1 bits, meets an empty link, which only ends that reading.
        BitWriter bits;
        PutByte(bits, 0);
        PutByte(bits, 0x01);  // one literal, 0, with the code 00
        for (int tree = 0; tree < 2; ++tree) {
            PutByte(bits, 3);
            for (int i = 0; i < 4; ++i) {
                PutByte(bits, 0xF5);
            }
        }
        for (int i = 0; i < 7; ++i) {
            bits.Put(1, 1);
            PutCode(bits, 0, 2);
        }
        PutShortestCopy(bits, 1, flagLiteralTree);  // 40 bits of elements: no filler
        cases.push_back({"4K, three trees, matching neither; the old reading meets a bad code",
                         flagLiteralTree, bits.Bytes(), std::string(10, 'x'), false});
    }
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.what);
        EntryStart start{6, c.data, static_cast<int32_t>(c.content.size()), c.flags,
                         Crc32Of(c.content)};
        std::string standard = StandardReading(start);
        StartEntry(start);
        ASSERT_TRUE(AllocUnimplodeTables());
        ExtractEntry();
        std::string output = Output();
        EXPECT_EQ(output, c.intact ? c.content : standard);
        EXPECT_EQ(extractorStatus.entryFailed, !c.intact);
        EXPECT_EQ(unimplodeTables.entryBlock, nullptr);  // the tables are released
    }
}

TEST_F(OldMinMatchTest, SecondReadingStartsAtTheEntrysFirstCompressedByte) {
    // The entry's data follow 37 other bytes of the archive, as behind a local header.
    std::string lead(37, 'L');
    std::string data = Abc(flag8k);
    StartEntry({6, lead + data, 6, flag8k, Crc32Of("abcabc")});
    SkipForward(37);
    currentEntry.compressedSize = static_cast<int32_t>(data.size());
    ASSERT_TRUE(AllocUnimplodeTables());
    ExtractEntry();
    EXPECT_EQ(Output(), "abcabc");
    EXPECT_FALSE(extractorStatus.entryFailed);
}
