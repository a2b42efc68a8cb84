// ReadBits over small entries.
#include "extractor/bit_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/extractor_fixture.h"

namespace {

struct ReadBitsCase {
    std::vector<uint8_t> data, widths;
    std::vector<int16_t> expected;
};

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
        StartEntry(1, std::string(c.data.begin(), c.data.end()));
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(ReadBits(c.widths[i]), c.expected[i]) << "field " << i;
        }
    }
}

TEST_F(ExtractorTest, RestartDropsTheBitsOfThePreviousEntry) {
    StartEntry(1, "\xFF\x0F");
    EXPECT_EQ(ReadBits(3), 7);
    StartEntry(1, "\x02");
    EXPECT_EQ(ReadBits(2), 2);
}
