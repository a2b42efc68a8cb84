// The CRC-32 of the ZIP format (ITU-T V.42): reflected polynomial EDB88320h, low bit first,
// register preset to FFFFFFFFh and complemented at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::array<uint32_t, 256> crc32Table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[n] = value;
    }
    return table;
}();
static_assert(crc32Table[1] == 0x77073096u && crc32Table[255] == 0x2D02EF8Du);

// The register after one more byte.
inline uint32_t Crc32Update(uint8_t b, uint32_t crc) {
    return crc32Table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
}

// Eight tables for eight bytes a step: entry n of table k is the register change of byte n
// followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> crc32Slices = [] {
    std::array<std::array<uint32_t, 256>, 8> slices{};
    slices[0] = crc32Table;
    for (size_t k = 1; k < 8; ++k) {
        for (size_t n = 0; n < 256; ++n) {
            uint32_t previous = slices[k - 1][n];
            slices[k][n] = crc32Table[previous & 0xFFu] ^ (previous >> 8);
        }
    }
    return slices;
}();
static_assert(crc32Slices[1][1] == 0x191B3141u);

// Whether this processor can take long blocks by carry-less multiplication.
extern const bool crc32Folds;
// The same for a block of 64 bytes or more, where crc32Folds holds.
uint32_t Crc32UpdateFolded(const uint8_t* bytes, size_t count, uint32_t crc);

// The register after `count` more bytes: the same as Crc32Update byte by byte.
inline uint32_t Crc32UpdateBlock(const uint8_t* bytes, size_t count, uint32_t crc) {
    if (count >= 64 && crc32Folds) {
        return Crc32UpdateFolded(bytes, count, crc);
    }
    const auto& t = crc32Slices;
    while (count >= 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + 4, 4);
        low ^= crc;  // the format is little-endian, as is every host this runs on
        crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
              t[4][low >> 24] ^ t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^
              t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
        bytes += 8;
        count -= 8;
    }
    while (count-- > 0) {
        crc = Crc32Update(*bytes++, crc);
    }
    return crc;
}
