// The lazy and the optimal parse. Each step is made once per variant with the variant's
// numbers as constants.
#include "creator/implode_parsers.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr uint16_t bit = 16;  // one bit in the units of ParseCosts
constexpr uint32_t unpriced = UINT32_MAX;

// Costs of every copy length from the costs of the length symbols.
void SetLengthCosts(const ImplodeVariant& variant, const uint16_t* symbolCost, ParseCosts& costs) {
    for (uint16_t length = variant.minMatch; length <= variant.longestCopy; ++length) {
        uint16_t extra = static_cast<uint16_t>(length - variant.minMatch);
        costs.length[length] =
            extra >= implodeCodedLengths - 1
                ? static_cast<uint16_t>(symbolCost[implodeCodedLengths - 1] + 8 * bit)
                : symbolCost[extra];
    }
}

// The longest copy of the variant at the position: the last one found within its window,
// cut to what the variant and the file allow. Its length is 0 when there is none.
template <uint8_t variantIndex>
MatchCandidate LongestCopy() {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    const MatchFinder& finder = matchFinder;
    for (uint8_t i = finder.foundCount; i-- > 0;) {
        const MatchCandidate& copy = finder.found[i];
        if (variant.windowSize == implodeLargeWindow || copy.distance <= variant.windowSize) {
            uint16_t limit = std::min(variant.longestCopy, finder.lengthLimit);
            return {std::min(copy.length, limit), copy.distance};
        }
    }
    return {};
}

// The nearest copy of two bytes, for a variant whose shortest copy is 2; 0 for none. A longer
// copy within the window begins with the same two bytes, and is the nearer one where the
// table's entry went to another pair of the same hash.
template <uint8_t variantIndex>
uint16_t TwoByteDistance() {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    const MatchFinder& finder = matchFinder;
    uint16_t distance = finder.pairDistance;
    if (finder.foundCount > 0 && finder.found[0].distance <= variant.windowSize &&
        (distance == 0 || finder.found[0].distance < distance)) {
        distance = finder.found[0].distance;
    }
    return finder.lengthLimit >= 2 ? distance : 0;
}

constexpr uint32_t Step(uint16_t length, uint16_t distance) {
    return length | uint32_t{distance} << 16;
}
constexpr uint16_t StepLength(uint32_t step) {
    return static_cast<uint16_t>(step);
}
constexpr uint16_t StepDistance(uint32_t step) {
    return static_cast<uint16_t>(step >> 16);
}

// The cheaper of what reaches `at` so far and an offer of `cost` by `step`.
inline void Offer(OptimalParser& parser, uint16_t at, uint32_t cost, uint32_t step) {
    if (cost < parser.price[at]) {
        parser.price[at] = cost;
        parser.step[at] = step;
    }
}

// The cheapest path from stretchStart to `end`, walked back from its end, handed on from its
// start; the next stretch begins at `end`.
void EndStretch(OptimalParser& parser, int32_t end) {
    uint16_t last = static_cast<uint16_t>(end - parser.stretchStart);
    assert(last <= parser.priced && parser.price[last] != unpriced);
    uint32_t* steps = parser.step;
    // Each entry's step, the one that reached it, becomes the step of the entry it came from.
    uint16_t at = last;
    uint32_t step = steps[at];
    while (at > 0) {
        uint16_t from = static_cast<uint16_t>(at - std::max<uint16_t>(StepLength(step), 1));
        uint32_t fromStep = steps[from];
        steps[from] = step;
        at = from;
        step = fromStep;
    }
    for (uint16_t i = 0; i < last;) {
        uint16_t length = StepLength(steps[i]);
        if (length == 0) {
            TakeLiteral(parser.sink, FileByte(parser.stretchStart + i));
            ++i;
        } else {
            TakeCopy(parser.sink, length, StepDistance(steps[i]));
            i = static_cast<uint16_t>(i + length);
        }
    }
    parser.stretchStart = end;
    parser.price[0] = 0;
    parser.priced = 0;
}

template <uint8_t variantIndex>
void OptimalStepOf(OptimalParser& parser, int32_t position) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    const MatchFinder& finder = matchFinder;
    if (position - parser.stretchStart == optimalStretch) {
        EndStretch(parser, position);
    }
    MatchCandidate longest = LongestCopy<variantIndex>();
    if (longest.length >= implodeNiceLength) {
        EndStretch(parser, position);
        TakeCopy(parser.sink, longest.length, longest.distance);
        parser.resumeAt = position + longest.length;
        parser.stretchStart = parser.resumeAt;
        return;
    }
    uint16_t at = static_cast<uint16_t>(position - parser.stretchStart);
    // Copies end within the stretch, so that its path ends where it does.
    uint16_t room = static_cast<uint16_t>(optimalStretch - at);
    uint16_t reach = std::clamp<uint16_t>(std::max<uint16_t>(longest.length, 2), 1, room);
    uint32_t* price = parser.price;
    for (uint16_t i = static_cast<uint16_t>(parser.priced + 1); i <= at + reach; ++i) {
        price[i] = unpriced;
    }
    parser.priced = std::max(parser.priced, static_cast<uint16_t>(at + reach));
    uint32_t base = price[at];
    Offer(parser, static_cast<uint16_t>(at + 1), base + parser.costs.literal[FileByte(position)],
          0);
    uint16_t offered = variant.minMatch - 1;  // the longest length offered so far
    if constexpr (variant.minMatch == 2) {
        uint16_t distance = TwoByteDistance<variantIndex>();
        if (distance != 0 && room >= 2) {
            Offer(parser, static_cast<uint16_t>(at + 2),
                  base + parser.costs.length[2] +
                      parser.costs.distance[DistanceSymbol(distance, variant.lowBits)],
                  Step(2, distance));
            offered = 2;
        }
    }
    uint16_t limit = std::min<uint16_t>(longest.length, room);
    for (uint8_t i = 0; i < finder.foundCount && offered < limit; ++i) {
        const MatchCandidate& copy = finder.found[i];
        if (copy.distance > variant.windowSize) {
            continue;
        }
        uint16_t top = std::min(copy.length, limit);
        uint32_t start =
            base + parser.costs.distance[DistanceSymbol(copy.distance, variant.lowBits)];
        for (uint16_t length = static_cast<uint16_t>(offered + 1); length <= top; ++length) {
            Offer(parser, static_cast<uint16_t>(at + length), start + parser.costs.length[length],
                  Step(length, copy.distance));
        }
        offered = std::max(offered, top);
    }
}

// Whether the lazy parse takes a copy: one of the shortest length only from near enough that
// it costs fewer bits than the literals it replaces.
template <uint8_t variantIndex>
bool LazyTakes(const MatchCandidate& copy) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    if (copy.length < variant.minMatch) {
        return false;
    }
    if (copy.length == variant.minMatch) {
        return copy.distance <= (variant.literalTree ? 2048 : 512);
    }
    return true;
}

template <uint8_t variantIndex>
void LazyStepOf(LazyParser& parser, int32_t position) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    MatchCandidate copy = LongestCopy<variantIndex>();
    if constexpr (variant.minMatch == 2) {
        if (copy.length < 3) {
            copy = {2, TwoByteDistance<variantIndex>()};
        }
    }
    bool takes = copy.distance != 0 && LazyTakes<variantIndex>(copy);
    if (parser.pending) {
        if (!takes || copy.length <= parser.pendingCopy.length) {
            // The copy waiting at the position before is at least as long: it goes.
            TakeCopy(parser.sink, parser.pendingCopy.length, parser.pendingCopy.distance);
            parser.nextPosition = position - 1 + parser.pendingCopy.length;
            parser.pending = false;
            return;
        }
        TakeLiteral(parser.sink, FileByte(position - 1));
        parser.pending = false;
    }
    if (!takes) {
        TakeLiteral(parser.sink, FileByte(position));
        parser.nextPosition = position + 1;
    } else if (copy.length >= implodeNiceLength) {
        TakeCopy(parser.sink, copy.length, copy.distance);
        parser.nextPosition = position + copy.length;
    } else {
        parser.pending = true;
        parser.pendingCopy = copy;
        parser.nextPosition = position + 1;
    }
}

}  // namespace

void SetTreeCosts(const ImplodeVariant& variant, const ImplodeTrees& trees, ParseCosts& costs) {
    for (uint16_t b = 0; b < 256; ++b) {
        costs.literal[b] = static_cast<uint16_t>(
            bit * (1 + (variant.literalTree ? trees.literals.bitLengths[b] : 8)));
    }
    std::array<uint16_t, implodeCodedLengths> lengthCost{};
    for (uint16_t s = 0; s < implodeCodedLengths; ++s) {
        lengthCost[s] = static_cast<uint16_t>(bit * trees.lengths.bitLengths[s]);
    }
    SetLengthCosts(variant, lengthCost.data(), costs);
    for (uint16_t s = 0; s < implodeDistanceSymbols; ++s) {
        costs.distance[s] =
            static_cast<uint16_t>(bit * (1 + variant.lowBits + trees.distances.bitLengths[s]));
    }
}

bool AllocOptimalTables(OptimalParser& parser) {
    constexpr uint16_t entries = optimalStretch + 1;
    bool obtained = AllocBlock(parser.priceBlock, entries * 4) == 0;
    obtained = AllocBlock(parser.stepBlock, entries * 4) == 0 && obtained;
    parser.price = reinterpret_cast<uint32_t*>(parser.priceBlock);
    parser.step = reinterpret_cast<uint32_t*>(parser.stepBlock);
    return obtained;
}

void FreeOptimalTables(OptimalParser& parser) {
    FreeBlock(parser.stepBlock);
    FreeBlock(parser.priceBlock);
    parser.price = nullptr;
    parser.step = nullptr;
}

void StartOptimalParse(OptimalParser& parser) {
    parser.stretchStart = 0;
    parser.price[0] = 0;
    parser.priced = 0;
    parser.resumeAt = 0;
    parser.sink.counts = {};
}

void OptimalStep(OptimalParser& parser, int32_t position) {
    if (position < parser.resumeAt) {
        return;
    }
    if (parser.variant == 0) {
        OptimalStepOf<0>(parser, position);
    } else {
        OptimalStepOf<1>(parser, position);
    }
}

void EndOptimalParse(OptimalParser& parser, int32_t end) {
    if (end > parser.stretchStart) {
        EndStretch(parser, end);
    }
}

void StartLazyParse(LazyParser& parser) {
    parser.nextPosition = 0;
    parser.pending = false;
    parser.sink.counts = {};
}

void LazyStep(LazyParser& parser, int32_t position) {
    if (position < parser.nextPosition) {
        return;
    }
    if (parser.variant == 0) {
        LazyStepOf<0>(parser, position);
    } else {
        LazyStepOf<1>(parser, position);
    }
}

void EndLazyParse(LazyParser& parser) {
    if (parser.pending) {
        TakeCopy(parser.sink, parser.pendingCopy.length, parser.pendingCopy.distance);
        parser.pending = false;
    }
}
