// The CRC-32 of the ZIP format (ITU-T V.42): reflected polynomial EDB88320h, low bit first,
// register preset to FFFFFFFFh and complemented at the end.
#pragma once

#include <array>
#include <cstdint>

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
