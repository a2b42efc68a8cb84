// The Voravi compressor: its code stream byte for byte, its width steps and partial clears,
// and the clear of a chain 7935 levels deep.
#include "creator/shrink/voravi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "creator_fixture.h"
#include "support/archive_builder.h"

namespace {

struct StreamCase {
    std::string name;
    std::string input;
    std::string expected;
};

std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string Codes9(std::initializer_list<uint32_t> codes) {
    BitWriter bits;
    for (uint32_t code : codes) {
        bits.Put(code, 9);
    }
    return bits.Bytes();
}

const StreamCase streamCases[] = {
    {"an empty file writes nothing", "", ""},
    {"one byte: one 9-bit code, then seven zero bits", "A", Bytes({0x41, 0x00})},
    // "AA" gets code 257 but is never written.
    {"two equal bytes: two codes of 41h", "AA", Bytes({0x41, 0x82, 0x00})},
    {"the second and third A are AA: code 257, which the decoder learns from itself", "AAA",
     Codes9({0x41, 257})},
    {"ABAB: AB is 257, BA 258, then AB again", "ABAB", Codes9({'A', 'B', 257})},
    {"ABABA: ABA is written as the code it defines", "ABABABA", Codes9({'A', 'B', 257, 259})},
};

// The codes in use, by their parent links.
std::set<uint16_t> CodesInUse() {
    std::set<uint16_t> used;
    for (uint16_t c = 257; c < 8192; ++c) {
        if (voraviTables.nodes.parentCode[c] != -1) {
            used.insert(c);
        }
    }
    return used;
}

// The codes in use that no code has as its parent.
std::set<uint16_t> Leaves() {
    std::set<uint16_t> leaves = CodesInUse();
    for (uint16_t c = 257; c < 8192; ++c) {
        leaves.erase(static_cast<uint16_t>(voraviTables.nodes.parentCode[c]));
    }
    return leaves;
}

std::vector<uint16_t> FreeCodesFromNext() {
    std::vector<uint16_t> codes;
    for (uint16_t p = voraviTables.nextFreeIndex; p < 8192; ++p) {
        codes.push_back(voraviTables.freeCodes[p - 257]);
    }
    return codes;
}

size_t DataCodesBefore(const std::vector<StreamCode>& codes, size_t end) {
    size_t count = 0;
    for (size_t i = 0; i < end; ++i) {
        if (codes[i].code == 256) {
            ++i;
        } else {
            ++count;
        }
    }
    return count;
}

// The levels below a root: the longest walk from a code in use up to it.
size_t ChainDepth(int16_t root) {
    const int16_t* parentCode = voraviTables.nodes.parentCode;
    std::vector<size_t> depth(8192, 0);
    size_t deepest = 0;
    for (uint16_t c : CodesInUse()) {
        std::vector<uint16_t> path;
        int16_t at = static_cast<int16_t>(c);
        while (at >= 257 && depth[static_cast<size_t>(at)] == 0) {
            path.push_back(static_cast<uint16_t>(at));
            at = parentCode[at];
        }
        size_t below = at >= 257 ? depth[static_cast<size_t>(at)] : 0;
        if (at < 257 && at != root) {
            continue;
        }
        for (auto p = path.rbegin(); p != path.rend(); ++p) {
            depth[*p] = ++below;
        }
        deepest = std::max(deepest, below);
    }
    return deepest;
}

}  // namespace

class VoraviTest : public CreatorTest {};

TEST_F(VoraviTest, StreamsAreAFixedFunctionOfTheInput) {
    for (const StreamCase& c : streamCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::PrintToString(Compress(c.input)), testing::PrintToString(c.expected));
    }
}

// Each 256,1 comes right after the data code that handed out the last code of the width
// (511, 1023, 2047, 4095): the k-th data code hands out code 256 + k. The pair is written
// in the old width, the next code in the new one; at 13 bits there is no further step.
TEST_F(VoraviTest, WidensRightAfterTheLastCodeOfEachWidth) {
    struct WidthStep {
        uint8_t width;
        size_t dataCodesBefore;
    };
    const WidthStep steps[] = {{9, 255}, {10, 767}, {11, 1791}, {12, 3839}};
    std::string input = VariedBytes(30000, 7);
    std::string stream = Compress(input);
    std::vector<StreamCode> codes = ReadCodes(stream);
    std::vector<size_t> widenings;
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
        if (codes[i].code == 256 && codes[i + 1].code == 1) {
            widenings.push_back(i);
        }
        if (codes[i].code == 256) {
            ++i;
        }
    }
    ASSERT_EQ(widenings.size(), std::size(steps));
    for (size_t n = 0; n < widenings.size(); ++n) {
        SCOPED_TRACE(n);
        size_t at = widenings[n];
        EXPECT_EQ(DataCodesBefore(codes, at), steps[n].dataCodesBefore);
        EXPECT_EQ(codes[at].width, steps[n].width);
        EXPECT_EQ(codes[at + 1].width, steps[n].width);
        EXPECT_EQ(codes[at + 2].width, steps[n].width + 1);
    }
    EXPECT_EQ(DecodeStream(stream), input);
}

// 257..8191 are handed out by the first 7935 data codes; the next byte writes the pending
// single-byte code, then 256,2 in 13 bits, and the lowest freed code goes to the pending
// byte and the new one.
TEST_F(VoraviTest, ClearsWhenTheLastCodeIsTaken) {
    std::string input = VariedBytes(40000, 11);
    BeginStream();
    size_t cleared = 0;
    for (char c : input) {
        if (voraviTables.tableFull) {
            std::set<uint16_t> used = CodesInUse();
            std::set<uint16_t> leaves = Leaves();
            int16_t pending = voraviState.prefixCode;
            EXPECT_LT(pending, 256) << "a clear follows the code of a single byte";
            VoraviByte(static_cast<uint8_t>(c));
            std::vector<uint16_t> expected(leaves.begin(), leaves.end());
            uint16_t lowest = expected.front();
            expected.erase(expected.begin());
            EXPECT_EQ(FreeCodesFromNext(), expected) << "freed codes ascending, lowest taken";
            std::set<uint16_t> kept;
            std::set_difference(used.begin(), used.end(), leaves.begin(), leaves.end(),
                                std::inserter(kept, kept.begin()));
            kept.insert(lowest);
            EXPECT_EQ(CodesInUse(), kept) << "clear " << cleared << " frees exactly the leaves";
            EXPECT_EQ(voraviTables.nodes.suffixByte[lowest], static_cast<uint8_t>(c));
            EXPECT_EQ(voraviTables.nodes.parentCode[lowest], pending)
                << "the new string hangs below the pending byte";
            ++cleared;
            continue;
        }
        VoraviByte(static_cast<uint8_t>(c));
    }
    std::string stream = EndStream();
    EXPECT_GE(cleared, 2u);
    std::vector<StreamCode> codes = ReadCodes(stream);
    auto first = std::find_if(codes.begin(), codes.end(), [&](const StreamCode& code) {
        return code.code == 256 && (&code + 1)->code == 2;
    });
    ASSERT_NE(first, codes.end());
    size_t at = static_cast<size_t>(first - codes.begin());
    EXPECT_EQ(DataCodesBefore(codes, at), 7936u);
    EXPECT_LT(codes[at - 1].code, 256);
    EXPECT_EQ(codes[at].width, 13);
    EXPECT_EQ(codes[at + 1].width, 13);
    EXPECT_EQ(DecodeStream(stream), input);
}

// A run of n bytes of one value builds a chain of about sqrt(2n) levels, one code a level:
// a run of 7935 x 7936 / 2 bytes gives every code 257..8191 to the chain under root 0.
// The clear that follows must walk all 7935 levels without recursion and free only the
// chain's end; varied data then fill and clear the table around what is left of it.
TEST_F(VoraviTest, ClearsAChainOfThousandsOfLevels) {
    constexpr size_t levels = 7935;
    std::string input(levels * (levels + 1) / 2, '\0');
    input += VariedBytes(60000, 3);
    BeginStream();
    size_t clears = 0;
    size_t deepest = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(input[i]);
        if (voraviTables.tableFull && clears == 0) {
            deepest = ChainDepth(0);
            std::set<uint16_t> leaves = Leaves();
            EXPECT_EQ(leaves, std::set<uint16_t>{8191}) << "the whole table is one chain";
            int16_t pending = voraviState.prefixCode;
            VoraviByte(b);
            EXPECT_EQ(FreeCodesFromNext(), std::vector<uint16_t>{}) << "8191 freed and taken";
            EXPECT_EQ(voraviTables.nodes.parentCode[8191], pending) << "by the pending byte";
            EXPECT_EQ(ChainDepth(0), deepest - 1) << "only the end of the chain is a leaf";
            ++clears;
            continue;
        }
        if (voraviTables.tableFull) {
            ++clears;
        }
        VoraviByte(b);
    }
    std::string stream = EndStream();
    EXPECT_EQ(deepest, levels);
    EXPECT_GE(clears, 2u);
    EXPECT_TRUE(DecodeStream(stream) == input) << "the stream decodes to the input";
}
