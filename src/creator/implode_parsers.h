// The two ways of cutting a file into literals and copies: lazy (the longest copy at each
// position, unless the next position has a longer one) and optimal (the cheapest path through
// the copies found, by the bits each literal and copy costs under given trees, over stretches
// of 4096 bytes). Both take the positions in order as the match finder has searched them and
// hand their literals and copies to a TokenSink.
#pragma once

#include <array>
#include <cstdint>

#include "creator/implode_matches.h"
#include "creator/implode_output.h"
#include "shared/mem_block.h"

constexpr uint16_t optimalStretch = 4096;  // positions whose path is chosen at once

// What a literal or a copy costs, in sixteenths of a bit.
struct ParseCosts {
    std::array<uint16_t, 256> literal{};                      // flag and literal
    std::array<uint16_t, implodeLongestCopy + 1> length{};    // by copy length: code and extra
    std::array<uint16_t, implodeDistanceSymbols> distance{};  // by high symbol: flag, raw bits,
                                                              // code
};

// The costs under the trees that will be written: whole bits.
void SetTreeCosts(const ImplodeVariant& variant, const ImplodeTrees& trees, ParseCosts& costs);

// The optimal parse of one variant by given costs. A stretch ends after 4096 positions, or
// where a copy of at least implodeNiceLength bytes is found: that copy is taken, and the next
// stretch begins after it.
struct OptimalParser {
    uint8_t variant = 0;            // into implodeVariants
    MemBlock priceBlock = nullptr;  // 4097 x 4 bytes
    MemBlock stepBlock = nullptr;   // 4097 x 4 bytes
    // Per position of the stretch, 0..4096 from stretchStart: the cheapest cost of reaching
    // it, and the last step of that path: a copy's length | distance << 16, or 0 for a
    // literal. The backward walk at the end of the stretch turns them into the steps that
    // leave each position.
    uint32_t* price = nullptr;
    uint32_t* step = nullptr;
    int32_t stretchStart = 0;  // the position of entry 0
    uint16_t priced = 0;       // entries 0..priced hold a price
    int32_t resumeAt = 0;      // positions before it lie inside a copy already taken
    ParseCosts costs;
    TokenSink sink;
};

bool AllocOptimalTables(OptimalParser& parser);  // false when a block was refused
void FreeOptimalTables(OptimalParser& parser);
// A parse from position 0 by the costs set.
void StartOptimalParse(OptimalParser& parser);
inline bool OptimalNeedsSearch(const OptimalParser& parser, int32_t position) {
    return position >= parser.resumeAt;
}
// The next position; FindMatches has been called for it when OptimalNeedsSearch said so.
void OptimalStep(OptimalParser& parser, int32_t position);
void EndOptimalParse(OptimalParser& parser, int32_t end);  // end: the file's size

// The lazy parse of one variant.
struct LazyParser {
    uint8_t variant = 0;
    int32_t nextPosition = 0;  // the first position not covered by what was handed on
    bool pending = false;      // a copy at nextPosition - 1 waits for the next position's
    MatchCandidate pendingCopy;
    TokenSink sink;
};

void StartLazyParse(LazyParser& parser);
inline bool LazyNeedsSearch(const LazyParser& parser, int32_t position) {
    return position >= parser.nextPosition;
}
void LazyStep(LazyParser& parser, int32_t position);
void EndLazyParse(LazyParser& parser);
