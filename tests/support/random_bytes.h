// Bytes that never repeat in a short window, from a seed: they do not shrink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string Random(size_t count, uint32_t seed) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(seed >> 23));
    }
    return bytes;
}
