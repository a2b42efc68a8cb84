// The block update of the CRC-32 against the byte update, over lengths and alignments that
// reach every path: the table tail, eight bytes a step, and the folded lanes.
#include <gtest/gtest.h>

#include <vector>

#include "shared/crc32.h"

TEST(Crc32UpdateBlock, GivesTheRegisterOfTheByteUpdate) {
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<uint8_t> bytes(5000);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(next() >> 24);
    }
    for (size_t length :
         std::vector<size_t>{0, 1, 7, 8, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 4093}) {
        for (size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(testing::Message() << "length " << length << " offset " << offset);
            uint32_t start = next();
            uint32_t byByte = start;
            for (size_t i = 0; i < length; ++i) {
                byByte = Crc32Update(bytes[offset + i], byByte);
            }
            EXPECT_EQ(Crc32UpdateBlock(bytes.data() + offset, length, start), byByte);
        }
    }
}

TEST(Crc32UpdateBlock, KnownValue) {
    const char text[] = "123456789";
    uint32_t crc = ~Crc32UpdateBlock(reinterpret_cast<const uint8_t*>(text), 9, 0xFFFFFFFFu);
    EXPECT_EQ(crc, 0xCBF43926u);
    std::vector<uint8_t> zeros(1 << 16, 0);
    EXPECT_EQ(~Crc32UpdateBlock(zeros.data(), zeros.size(), 0xFFFFFFFFu), 0xD7978EEBu);
}
