// Text for compression tests: words of a large vocabulary, the low-numbered ones far more
// common, in lines of eleven. Imploding copies its phrases better than shrinking learns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string Prose(size_t count, uint32_t seed) {
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 3000; ++i) {
        std::string word;
        for (int n = 0; n < 2 + i % 9; ++n) {
            seed = seed * 1103515245u + 12345u;
            word.push_back(static_cast<char>('a' + (seed >> 16) % 26));
        }
        vocabulary.push_back(word);
    }
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t pick = (seed >> 8) % 3000;
        text += vocabulary[pick * pick / 3000];
        text += (i % 11 == 10) ? ".\r\n" : " ";
    }
    return text;
}
