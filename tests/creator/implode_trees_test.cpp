// The trees of imploded data: bit lengths from counts must make a complete code that no reader
// finds ambiguous, within 16 bits, and the cheapest one; descriptions pack them as readers
// unpack them, and codes are the ones readers assign.
#include "creator/implode/implode_trees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

namespace {

struct CountsCase {
    std::string name;
    std::vector<uint32_t> counts;
};

// Counts that grow like the Fibonacci numbers give an unlimited code one more bit per
// symbol: far past 16 bits for 64 symbols.
std::vector<uint32_t> Fibonacci(size_t count) {
    std::vector<uint32_t> counts(count);
    uint64_t a = 1;
    uint64_t b = 1;
    for (size_t i = 0; i < count; ++i) {
        counts[i] = static_cast<uint32_t>(std::min<uint64_t>(a, UINT32_MAX));
        uint64_t next = a + b;
        a = b;
        b = next;
    }
    return counts;
}

std::vector<uint32_t> Seeded(size_t count, uint32_t seed, uint32_t zeroEvery, uint32_t range) {
    std::vector<uint32_t> counts(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        counts[i] = (zeroEvery != 0 && (seed >> 8) % zeroEvery == 0) ? 0 : (seed >> 4) % range;
    }
    return counts;
}

std::vector<CountsCase> CountsCases() {
    std::vector<CountsCase> cases = {
        {"64 never counted", std::vector<uint32_t>(64, 0)},
        {"256 never counted", std::vector<uint32_t>(256, 0)},
        {"one symbol of 64",
         [] {
             std::vector<uint32_t> c(64, 0);
             c[0] = 1000;
             return c;
         }()},
        {"the last of 256 alone",
         [] {
             std::vector<uint32_t> c(256, 0);
             c[255] = 7;
             return c;
         }()},
        {"two symbols",
         [] {
             std::vector<uint32_t> c(64, 0);
             c[5] = 3;
             c[40] = 1;
             return c;
         }()},
        {"all equal", std::vector<uint32_t>(256, 9)},
        {"Fibonacci 64", Fibonacci(64)},
        {"Fibonacci 256", Fibonacci(256)},
        {"one huge among ones",
         [] {
             std::vector<uint32_t> c(256, 1);
             c[32] = 2000000000;
             return c;
         }()},
    };
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        cases.push_back({"seeded 64 #" + std::to_string(seed),
                         Seeded(64, seed, seed % 4, seed % 2 == 0 ? 50 : 1000000)});
        cases.push_back({"seeded 256 #" + std::to_string(seed),
                         Seeded(256, seed * 7, seed % 5, seed % 3 == 0 ? 3 : 100000)});
    }
    return cases;
}

// The sum of 2^(16 - length): exactly 65536 for a complete code.
uint64_t KraftSum(const std::vector<uint8_t>& lengths) {
    uint64_t sum = 0;
    for (uint8_t length : lengths) {
        sum += uint64_t{1} << (16 - length);
    }
    return sum;
}

// Builds the codes into a binary tree, most significant bit first, as a reader does: false
// when a code runs into or through another one, or when a node is left with an empty link.
bool CodesFormCompleteTree(const std::vector<uint8_t>& lengths,
                           const std::vector<uint16_t>& codes) {
    struct Node {
        int child[2] = {-1, -1};
        bool leaf = false;
    };
    std::vector<Node> nodes(1);
    for (size_t s = 0; s < lengths.size(); ++s) {
        int node = 0;
        for (int p = lengths[s] - 1; p >= 0; --p) {
            if (nodes[static_cast<size_t>(node)].leaf) {
                return false;
            }
            int b = (codes[s] >> p) & 1;
            int next = nodes[static_cast<size_t>(node)].child[b];
            if (next == -1) {
                next = static_cast<int>(nodes.size());
                nodes[static_cast<size_t>(node)].child[b] = next;
                nodes.emplace_back();
            } else if (p == 0) {
                return false;  // the code's last bit reaches a node already there
            }
            node = next;
        }
        nodes[static_cast<size_t>(node)].leaf = true;
    }
    for (const Node& node : nodes) {
        if (!node.leaf && (node.child[0] == -1 || node.child[1] == -1)) {
            return false;
        }
    }
    return true;
}

// The cost of a Huffman code, which no prefix code beats: sum over merges of the weights.
uint64_t HuffmanCost(const std::vector<uint32_t>& counts) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> queue(counts.begin(),
                                                                               counts.end());
    uint64_t cost = 0;
    while (queue.size() > 1) {
        uint64_t a = queue.top();
        queue.pop();
        uint64_t b = queue.top();
        queue.pop();
        cost += a + b;
        queue.push(a + b);
    }
    return cost;
}

// The longest code of a Huffman code of these counts.
int HuffmanDepth(const std::vector<uint32_t>& counts) {
    using Item = std::pair<uint64_t, int>;  // weight, depth of the subtree
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (uint32_t c : counts) {
        queue.push({c, 0});
    }
    while (queue.size() > 1) {
        Item a = queue.top();
        queue.pop();
        Item b = queue.top();
        queue.pop();
        queue.push({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    return queue.top().second;
}

std::vector<uint8_t> LengthsOf(const std::vector<uint32_t>& counts) {
    std::vector<uint8_t> lengths(counts.size(), 0);
    BuildBitLengths(counts.data(), static_cast<uint16_t>(counts.size()), lengths.data());
    return lengths;
}

std::vector<uint16_t> CodesOf(const std::vector<uint8_t>& lengths) {
    std::vector<uint16_t> codes(lengths.size(), 0);
    AssignCodes(lengths.data(), static_cast<uint16_t>(lengths.size()), codes.data());
    return codes;
}

// The lengths a reader takes from a description: each byte gives (count - 1) << 4 |
// (length - 1) for the next symbols.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& description) {
    std::vector<uint8_t> lengths;
    for (uint8_t d : description) {
        lengths.insert(lengths.end(), (d >> 4) + 1u, static_cast<uint8_t>((d & 15) + 1));
    }
    return lengths;
}

}  // namespace

TEST(BuildBitLengths, EveryTreeIsCompleteUnambiguousWithin16BitsAndTheCheapest) {
    for (const CountsCase& c : CountsCases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> lengths = LengthsOf(c.counts);
        for (uint8_t length : lengths) {
            ASSERT_GE(length, 1);
            ASSERT_LE(length, 16);
        }
        EXPECT_EQ(KraftSum(lengths), 65536u) << "the lengths fill the code space exactly";
        EXPECT_TRUE(CodesFormCompleteTree(lengths, CodesOf(lengths)));
        uint64_t cost = 0;
        for (size_t s = 0; s < c.counts.size(); ++s) {
            cost += uint64_t{c.counts[s]} * lengths[s];
        }
        if (HuffmanDepth(c.counts) <= 16) {
            EXPECT_EQ(cost, HuffmanCost(c.counts)) << "no limit binds: as cheap as Huffman";
        } else {
            EXPECT_GT(cost, HuffmanCost(c.counts));
        }
    }
}

TEST(BuildBitLengths, TheLimitBindsForSkewedCounts) {
    ASSERT_GT(HuffmanDepth(Fibonacci(64)), 16);
    std::vector<uint8_t> lengths = LengthsOf(Fibonacci(64));
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 16);
    // The most frequent symbol keeps the shortest code.
    EXPECT_EQ(lengths[63], *std::min_element(lengths.begin(), lengths.end()));
}

TEST(BuildBitLengths, SymbolsNeverCountedGetTheLongestCodes) {
    std::vector<uint32_t> counts(256, 0);
    for (size_t s = 0; s < 8; ++s) {
        counts[s * 30] = 100 + static_cast<uint32_t>(s);
    }
    std::vector<uint8_t> lengths = LengthsOf(counts);
    uint8_t longestCounted = 0;
    uint8_t shortestUncounted = 16;
    for (size_t s = 0; s < 256; ++s) {
        if (counts[s] != 0) {
            longestCounted = std::max(longestCounted, lengths[s]);
        } else {
            shortestUncounted = std::min(shortestUncounted, lengths[s]);
        }
    }
    EXPECT_LE(longestCounted, shortestUncounted);
}

struct DescriptionCase {
    std::vector<uint8_t> lengths;
    std::vector<uint8_t> description;
};

const DescriptionCase descriptionCases[] = {
    {std::vector<uint8_t>(64, 6), {0xF5, 0xF5, 0xF5, 0xF5}},  // 16 symbols of 6 bits a byte
    {{1, 1}, {0x10}},                                         // two of one bit
    {{2, 2, 3, 3, 3, 3}, {0x11, 0x32}},
    {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
      0x1F}},
    {std::vector<uint8_t>(17, 5), {0xF4, 0x04}},  // a run of 17 takes two bytes
};

TEST(PackDescription, RunsOfUpTo16SymbolsAByteAsReadersUnpackThem) {
    for (const DescriptionCase& c : descriptionCases) {
        SCOPED_TRACE(testing::PrintToString(c.lengths));
        std::vector<uint8_t> bytes(implodeMaxDescription, 0);
        uint16_t size = PackDescription(c.lengths.data(), static_cast<uint16_t>(c.lengths.size()),
                                        bytes.data());
        bytes.resize(size);
        EXPECT_EQ(bytes, c.description);
        EXPECT_EQ(DescriptionSize(c.lengths.data(), static_cast<uint16_t>(c.lengths.size())), size);
        EXPECT_EQ(Unpack(bytes), c.lengths);
    }
}

TEST(PackDescription, The256DifferentLengthsOfTheWorstCaseFit) {
    std::vector<uint8_t> lengths(256);
    for (size_t s = 0; s < 256; ++s) {
        lengths[s] = static_cast<uint8_t>(1 + s % 2 * 15);  // 1, 16, 1, 16, ...: no run
    }
    std::vector<uint8_t> bytes(implodeMaxDescription, 0);
    EXPECT_EQ(PackDescription(lengths.data(), 256, bytes.data()), 256);
}

TEST(AssignCodes, LongestCodesFromZeroAndTheShortestOfTheLowestSymbolAllOnes) {
    // 64 symbols of 6 bits: symbol s gets 63 - s.
    std::vector<uint16_t> flat = CodesOf(std::vector<uint8_t>(64, 6));
    for (uint16_t s = 0; s < 64; ++s) {
        EXPECT_EQ(flat[s], 63 - s) << s;
    }
    // Lengths 2, 1, 3, 3: the 3-bit codes of symbols 3 and 2 get 000 and 001, symbol 0's two
    // bits 01, symbol 1's one bit 1.
    EXPECT_EQ(CodesOf({2, 1, 3, 3}), (std::vector<uint16_t>{0b01, 0b1, 0b001, 0b000}));
}

TEST(ReversedCode, TheFirstBitSentIsTheMostSignificant) {
    EXPECT_EQ(ReversedCode(0b1, 1), 0b1);
    EXPECT_EQ(ReversedCode(0b110, 3), 0b011);
    EXPECT_EQ(ReversedCode(0x8001, 16), 0x8001);
    EXPECT_EQ(ReversedCode(0x0001, 16), 0x8000);
}
