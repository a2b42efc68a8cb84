// The CRC-32 of the ZIP format: its table and the one-byte update.
#include "shared/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t CrcOf(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc = Crc32Update(static_cast<uint8_t>(c), crc);
    }
    return ~crc;
}

std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

struct CrcCase {
    std::string data;
    uint32_t expected;
};

const CrcCase crcCases[] = {
    {"", 0x00000000u},  // preset FFFFFFFFh, complemented
    {"a", 0xE8B7BE43u},         {"abc", 0x352441C2u},
    {"123456789", 0xCBF43926u},  // the check value of the V.42 CRC
    {"hello", 0x3610A686u},     {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    {AllBytes(), 0x29058C73u},  {std::string(1, '\0'), 0xD202EF8Du},
};

}  // namespace

TEST(Crc32Update, GivesTheZipCrcOfEachText) {
    for (const CrcCase& c : crcCases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        EXPECT_EQ(CrcOf(c.data), c.expected);
    }
}

// The register after one byte, for any register and byte, is eight steps of the shift
// register of the reflected polynomial EDB88320h, one bit of the byte a step.
TEST(Crc32Update, IsEightStepsOfTheReflectedPolynomial) {
    for (uint32_t crc : {0u, 0xFFFFFFFFu, 0x12345678u, 0x80000001u}) {
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(testing::Message() << std::hex << crc << " " << b);
            uint32_t expected = crc ^ static_cast<uint32_t>(b);
            for (int step = 0; step < 8; ++step) {
                expected = (expected & 1) != 0 ? (expected >> 1) ^ 0xEDB88320u : expected >> 1;
            }
            EXPECT_EQ(Crc32Update(static_cast<uint8_t>(b), crc), expected);
        }
    }
}
