// The three ways of cutting a file into literals and copies; each takes the positions in
// order and hands its literals and copies to a TokenSink. The greedy parse takes the nearest
// copy of three bytes or more wherever there is one, cheaply: the counting pass runs it over
// samples of the file for the symbol counts the trees are built from, parsing for the 8K
// window, the small window taking the same copies where they reach. The writing pass runs
// the lazy parse (the longest copy at each position, unless the next position has a longer
// one) or the optimal one (the cheapest path through the copies found, by the bits each
// literal and copy costs under the trees written, over stretches of 4096 bytes).
#pragma once

#include <array>
#include <cstdint>

#include "creator/implode/implode_matches.h"
#include "creator/implode/implode_output.h"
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

// The greedy parse. Counting, it parses the first 64 KiB of a file and then the last 16 KiB
// of every 256 KiB (after putting the 8 KiB before them into the tables), and hands each
// literal and copy to both sinks, the small window's as it codes them: a copy from farther
// than 4096 bytes as its literals, one of 321 bytes as 320 and a literal. Writing, it parses
// the whole file and hands them to the sink of its variant only.
struct GreedyParser {
    bool counting = true;
    uint8_t variant = 1;               // the one written
    int32_t nextPosition = 0;          // the first position not covered by what was handed on
    int32_t sampledBytes = 0;          // counting: the bytes of the literals and copies counted
    std::array<TokenSink, 2> sinks{};  // per variant
};

void StartGreedyParse(GreedyParser& parser);
// The positions from nextPosition to before `end`; a copy that begins there may end later.
void GreedyRun(GreedyParser& parser, int32_t end);

// The lazy parse of one variant: a copy of the shortest length only where it costs fewer
// bits than its literals, and one of 8 bytes or more at once.
struct LazyParser {
    uint8_t variant = 0;       // into implodeVariants
    int32_t nextPosition = 0;  // the next position to take
    int32_t coveredTo = 0;     // positions before it lie inside a copy handed on
    bool pending = false;      // a copy at nextPosition - 1 waits for the next position's
    MatchCandidate pendingCopy;
    const ParseCosts* costs = nullptr;
    TokenSink sink;
};

void StartLazyParse(LazyParser& parser);
void LazyRun(LazyParser& parser, int32_t end);       // the positions before `end`
void EndLazyParse(LazyParser& parser, int32_t end);  // end: the file's size

// The optimal parse of one variant by given costs. A stretch ends after 4096 positions, or
// where a copy of at least implodeNiceLength bytes is found: that copy is taken, and the next
// stretch begins after it. Inside a long copy found, the positions past its first few and
// before its last few are priced, but not searched: a copy that begins there is found again,
// a little shorter, at the end of the one that covers it.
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
    int32_t nextPosition = 0;  // the next position to take
    // Positions from quietFrom to before quietTo are not searched: inside a long copy found,
    // or one already taken.
    int32_t quietFrom = 0;
    int32_t quietTo = 0;
    const ParseCosts* costs = nullptr;
    TokenSink sink;
};

bool AllocOptimalTables(OptimalParser& parser);  // false when a block was refused
void FreeOptimalTables(OptimalParser& parser);
// A parse from position 0 by the costs set.
void StartOptimalParse(OptimalParser& parser);
void OptimalRun(OptimalParser& parser, int32_t end);       // the positions before `end`
void EndOptimalParse(OptimalParser& parser, int32_t end);  // end: the file's size
