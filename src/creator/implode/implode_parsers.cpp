// The greedy, the lazy and the optimal parse. Each runs through the positions on local copies
// of the finder's and its own state, which the stores into the tables and the prices cannot
// reach; the lazy and the optimal parse make each step once per variant with the variant's
// numbers as constants.
#include "creator/implode/implode_parsers.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr uint16_t bit = 16;  // one bit in the units of ParseCosts
constexpr uint32_t unpriced = UINT32_MAX;

// The greedy parse takes a copy of three bytes only from this near: farther, its distance
// costs about what its three literals would.
constexpr uint16_t greedyTripleReach = 2048;
// Inside a copy of at most this many bytes the greedy parse puts every position into the
// tables; inside a longer one none, which saves most of the time in text, at the price of
// some copies a later position could have made from there.
constexpr uint16_t greedyInsertedLength = 4;
// The samples of the counting pass: the first 64 KiB whole, then the last 16 KiB of every
// 256 KiB, after the 8 KiB before them have gone into the tables. A sixteenth of a long file
// gives its trees almost as well as the whole would (the data come out some 0.05% larger than
// from an eighth), at a sixteenth of the time.
constexpr int32_t sampledWhole = 65536;
constexpr int32_t sampleFrame = 262144;
constexpr int32_t sampleParsed = 16384;
constexpr int32_t sampleWarmUp = 8192;
constexpr int32_t sampleStart = sampleFrame - sampleParsed - sampleWarmUp;  // in its frame
// The lazy parse takes a copy this long at once, without looking for a longer one at the next
// position: on text that saves a tenth of the searches for well under half a percent of size.
constexpr uint16_t lazyTakenLength = 8;
// The positions of a long copy that the optimal parse searches: this many from its start,
// and this many before its end. The copy must be long enough to leave some out.
constexpr uint16_t quietHead = 3;
constexpr uint16_t quietTail = 2;
constexpr uint16_t quietLength = 2 * quietHead + quietTail;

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

// A copy of the greedy parse counted for a variant: its length symbol, the extra byte, its
// distance symbol.
template <uint8_t variantIndex>
inline void CountCopy(SymbolCounts& counts, uint16_t length, uint16_t distance) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    uint16_t extra = static_cast<uint16_t>(length - variant.minMatch);
    counts.extraCount += extra >= implodeCodedLengths - 1 ? 1u : 0u;
    ++counts.lengths[std::min<uint16_t>(extra, implodeCodedLengths - 1)];
    ++counts.distances[DistanceSymbol(distance, variant.lowBits)];
    ++counts.copyCount;
}

// A copy of the greedy parse, which is one of the large window, written in the chosen
// variant: the small window writes one from farther than 4096 bytes as its literals, one of
// 321 bytes as 320 and a literal.
void WriteGreedyCopy(const GreedyParser& parser, const MatchScan& scan, int32_t position,
                     MatchCandidate copy) {
    const TokenSink& sink = parser.sinks[parser.variant];
    if (parser.variant == 1) {
        WriteCopy(sink, copy.length, copy.distance);
        return;
    }
    constexpr ImplodeVariant small = implodeVariants[0];
    uint16_t copied = 0;
    if (copy.distance <= small.windowSize) {
        copied = std::min(copy.length, small.longestCopy);
        WriteCopy(sink, copied, copy.distance);
    }
    for (uint16_t i = copied; i < copy.length; ++i) {
        WriteLiteral(sink, FileByte(scan, position + i));
    }
}

// The longest copy of the variant at the position: the last one found within its window,
// cut to what the variant and the file allow. Its length is 0 when there is none.
template <uint8_t variantIndex>
MatchCandidate LongestCopy(const MatchesFound& found) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    for (uint8_t i = found.foundCount; i-- > 0;) {
        const MatchCandidate& copy = found.found[i];
        if (variant.windowSize == implodeLargeWindow || copy.distance <= variant.windowSize) {
            uint16_t limit = std::min(variant.longestCopy, found.lengthLimit);
            return {std::min(copy.length, limit), copy.distance};
        }
    }
    return {};
}

// The nearest copy of two bytes, for a variant whose shortest copy is 2; 0 for none. A longer
// copy within the window begins with the same two bytes, and is the nearer one where the
// table's entry went to another pair of the same hash.
template <uint8_t variantIndex>
uint16_t TwoByteDistance(const MatchesFound& found) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    uint16_t distance = found.pairDistance;
    if (found.foundCount > 0 && found.found[0].distance <= variant.windowSize &&
        (distance == 0 || found.found[0].distance < distance)) {
        distance = found.found[0].distance;
    }
    return found.lengthLimit >= 2 ? distance : 0;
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

// The optimal parse's state while it runs through positions, copied out of the parser.
struct Stretch {
    uint32_t* price;
    uint32_t* step;
    int32_t start;  // the position of entry 0
    uint16_t priced;
    int32_t quietFrom;
    int32_t quietTo;
};

// The cheaper of what reaches `at` so far and an offer of `cost` by `step`, for `at` up to
// one past the last entry priced.
inline void Offer(Stretch& stretch, uint16_t at, uint32_t cost, uint32_t step) {
    if (at > stretch.priced) {
        stretch.priced = at;
        stretch.price[at] = cost;
        stretch.step[at] = step;
    } else if (cost < stretch.price[at]) {
        stretch.price[at] = cost;
        stretch.step[at] = step;
    }
}

// The offers of one copy for the lengths first..top, from the entry `at` whose cost is
// `start` with the distance's bits. Entries up to the last one priced keep the cheaper
// offer; those after it take the copy's, and any it passes over become unpriced.
inline void OfferLengths(Stretch& stretch, const uint16_t* lengthCost, uint16_t at, uint16_t first,
                         uint16_t top, uint32_t start, uint16_t distance) {
    uint32_t* price = stretch.price + at;
    uint32_t* step = stretch.step + at;
    uint32_t distanceStep = uint32_t{distance} << 16;
    uint16_t known = static_cast<uint16_t>(stretch.priced - at);  // price[known] is the last
    uint16_t length = first;
    for (; length <= top && length <= known; ++length) {
        uint32_t cost = start + lengthCost[length];
        if (cost < price[length]) {
            price[length] = cost;
            step[length] = distanceStep | length;
        }
    }
    if (length > top) {
        return;
    }
    if (length > known + 1) {
        std::fill(price + known + 1, price + length, unpriced);
    }
    for (; length <= top; ++length) {
        price[length] = start + lengthCost[length];
        step[length] = distanceStep | length;
    }
    stretch.priced = static_cast<uint16_t>(at + top);
}

// The cheapest path through the `last` positions from `start`, walked back from its end and
// handed on from its start, with the file's bytes from `bytes`, the byte of position
// `bytesStart`.
// A literal or a copy of the optimal parse, written, or only counted while it refines the
// trees.
template <uint8_t variantIndex>
inline void HandOnLiteral(TokenSink& sink, uint8_t literal) {
    if (sink.writing) [[likely]] {
        WriteLiteralOf<variantIndex>(*sink.trees, literal);
    } else {
        TakeLiteral(sink, literal);
    }
}

template <uint8_t variantIndex>
inline void HandOnCopy(TokenSink& sink, uint16_t length, uint16_t distance) {
    if (sink.writing) [[likely]] {
        WriteCopyOf<variantIndex>(*sink.trees, length, distance);
    } else {
        TakeCopy(sink, length, distance);
    }
}

template <uint8_t variantIndex>
void HandOnStretch(uint32_t* steps, uint16_t last, int32_t start, const uint8_t* bytes,
                   int32_t bytesStart, TokenSink& sink) {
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
            HandOnLiteral<variantIndex>(sink, bytes[start + i - bytesStart]);
            ++i;
        } else {
            HandOnCopy<variantIndex>(sink, length, StepDistance(steps[i]));
            i = static_cast<uint16_t>(i + length);
        }
    }
}

// The stretch up to `end` handed on; the next one begins there.
template <uint8_t variantIndex>
inline void EndStretch(Stretch& stretch, int32_t end, const MatchScan& scan, TokenSink& sink) {
    uint16_t last = static_cast<uint16_t>(end - stretch.start);
    assert(last <= stretch.priced && stretch.price[last] != unpriced);
    HandOnStretch<variantIndex>(stretch.step, last, stretch.start, scan.buffer, scan.bufferStart,
                                sink);
    stretch.start = end;
    stretch.price[0] = 0;
    stretch.priced = 0;
}

template <uint8_t variantIndex>
[[gnu::always_inline]] inline void OptimalStepOf(Stretch& stretch, MatchScan& scan,
                                                 MatchesFound& found, const ParseCosts& costs,
                                                 TokenSink& sink, int32_t position) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    FindMatches<!variant.literalTree>(scan, position, found);
    MatchCandidate longest = LongestCopy<variantIndex>(found);
    if (longest.length >= implodeNiceLength) {
        EndStretch<variantIndex>(stretch, position, scan, sink);
        HandOnCopy<variantIndex>(sink, longest.length, longest.distance);
        // Inside the copy the positions only go into the tables.
        stretch.start = position + longest.length;
        stretch.quietFrom = position + 1;
        stretch.quietTo = stretch.start;
        return;
    }
    if (longest.length >= quietLength && position >= stretch.quietTo) {
        stretch.quietFrom = position + quietHead;
        stretch.quietTo = position + longest.length - quietTail;
    }
    uint16_t at = static_cast<uint16_t>(position - stretch.start);
    // Copies end within the stretch, so that its path ends where it does.
    uint16_t room = static_cast<uint16_t>(optimalStretch - at);
    uint32_t base = stretch.price[at];
    Offer(stretch, static_cast<uint16_t>(at + 1), base + costs.literal[FileByte(scan, position)],
          0);
    uint16_t offered = variant.minMatch - 1;  // the longest length offered so far
    if constexpr (variant.minMatch == 2) {
        uint16_t distance = TwoByteDistance<variantIndex>(found);
        if (distance != 0 && room >= 2) {
            Offer(
                stretch, static_cast<uint16_t>(at + 2),
                base + costs.length[2] + costs.distance[DistanceSymbol(distance, variant.lowBits)],
                Step(2, distance));
            offered = 2;
        }
    }
    uint16_t limit = std::min<uint16_t>(longest.length, room);
    // A copy that ends at a quiet position leads nowhere: nothing leaves from there. Only the
    // last entry of the stretch is reached even so, for its path to end there.
    uint16_t quietFirst = UINT16_MAX;
    uint16_t quietAfter = UINT16_MAX;
    if (stretch.quietTo > position) {
        quietFirst = static_cast<uint16_t>(std::max(stretch.quietFrom - position, 1));
        quietAfter = static_cast<uint16_t>(std::min<int32_t>(stretch.quietTo - position, room));
    }
    for (uint8_t i = 0; i < found.foundCount && offered < limit; ++i) {
        const MatchCandidate& copy = found.found[i];
        if (copy.distance > variant.windowSize) {
            break;  // the farther ones are farther still
        }
        uint16_t top = std::min(copy.length, limit);
        if (top <= offered) {
            continue;
        }
        uint32_t start = base + costs.distance[DistanceSymbol(copy.distance, variant.lowBits)];
        uint16_t first = static_cast<uint16_t>(offered + 1);
        if (first < quietFirst) {
            OfferLengths(stretch, costs.length.data(), at, first,
                         std::min<uint16_t>(top, quietFirst - 1), start, copy.distance);
        }
        first = std::max(first, quietAfter);
        if (first <= top) {
            OfferLengths(stretch, costs.length.data(), at, first, top, start, copy.distance);
        }
        offered = top;
    }
}

template <uint8_t variantIndex>
void OptimalRunOf(OptimalParser& parser, int32_t end) {
    MatchScan scan = StartMatchScan();
    Stretch stretch{parser.price,  parser.step,      parser.stretchStart,
                    parser.priced, parser.quietFrom, parser.quietTo};
    TokenSink& sink = parser.sink;
    const ParseCosts& costs = *parser.costs;
    MatchesFound found;
    for (int32_t position = parser.nextPosition; position < end; ++position) {
        if (position - stretch.start == optimalStretch) {
            EndStretch<variantIndex>(stretch, position, scan, sink);
            // Only a search at the new stretch's start can price the positions after it.
            stretch.quietTo = std::min(stretch.quietTo, position);
        }
        // A quiet position is priced by the copy that covers it; the paths a literal from
        // there would add hardly ever pay.
        if (position < stretch.quietTo && position >= stretch.quietFrom) {
            int32_t stop = std::min({stretch.quietTo, end, stretch.start + optimalStretch});
            InsertPositions(scan, position, stop);
            position = stop - 1;
        } else {
            OptimalStepOf<variantIndex>(stretch, scan, found, costs, sink, position);
        }
    }
    parser.nextPosition = std::max(parser.nextPosition, end);
    parser.stretchStart = stretch.start;
    parser.priced = stretch.priced;
    parser.quietFrom = stretch.quietFrom;
    parser.quietTo = stretch.quietTo;
    EndMatchScan(scan);
}

// The copy the lazy parse would take at the position: the longest, but one of the shortest
// length only where it costs fewer bits than its literals; length 0 for none.
template <uint8_t variantIndex>
MatchCandidate LazyCopy(const MatchesFound& found, const MatchScan& scan, const ParseCosts& costs,
                        int32_t position) {
    constexpr ImplodeVariant variant = implodeVariants[variantIndex];
    MatchCandidate copy = LongestCopy<variantIndex>(found);
    if constexpr (variant.minMatch == 2) {
        if (copy.length < 3) {
            uint16_t distance = TwoByteDistance<variantIndex>(found);
            copy = distance != 0 ? MatchCandidate{2, distance} : MatchCandidate{};
        }
    }
    if (copy.length == variant.minMatch) {
        uint32_t literals = 0;
        for (uint16_t i = 0; i < copy.length; ++i) {
            literals += costs.literal[FileByte(scan, position + i)];
        }
        uint32_t cost = uint32_t{costs.length[copy.length]} +
                        costs.distance[DistanceSymbol(copy.distance, variant.lowBits)];
        if (cost >= literals) {
            copy = {};
        }
    }
    return copy.length >= variant.minMatch ? copy : MatchCandidate{};
}

template <uint8_t variantIndex>
void LazyRunOf(LazyParser& parser, int32_t end) {
    MatchScan scan = StartMatchScan();
    MatchesFound found;
    const ParseCosts& costs = *parser.costs;
    const ImplodeTrees& trees = *parser.sink.trees;
    int32_t position = parser.nextPosition;
    int32_t coveredTo = parser.coveredTo;
    bool pending = parser.pending;
    MatchCandidate pendingCopy = parser.pendingCopy;
    while (position < end) {
        if (position < coveredTo) {
            int32_t stop = std::min(coveredTo, end);
            InsertPositions(scan, position, stop);
            position = stop;
            continue;
        }
        FindMatches<!implodeVariants[variantIndex].literalTree>(scan, position, found);
        MatchCandidate copy = LazyCopy<variantIndex>(found, scan, costs, position);
        if (pending) {
            if (copy.length <= pendingCopy.length) {
                // The copy waiting at the position before is at least as long: it goes.
                WriteCopyOf<variantIndex>(trees, pendingCopy.length, pendingCopy.distance);
                coveredTo = position - 1 + pendingCopy.length;
                pending = false;
                ++position;
                continue;
            }
            WriteLiteralOf<variantIndex>(trees, FileByte(scan, position - 1));
            pending = false;
        }
        if (copy.length == 0) {
            WriteLiteralOf<variantIndex>(trees, FileByte(scan, position));
        } else if (copy.length >= lazyTakenLength) {
            WriteCopyOf<variantIndex>(trees, copy.length, copy.distance);
            coveredTo = position + copy.length;
        } else {
            pending = true;
            pendingCopy = copy;
        }
        ++position;
    }
    parser.nextPosition = std::max(parser.nextPosition, position);
    parser.coveredTo = coveredTo;
    parser.pending = pending;
    parser.pendingCopy = pendingCopy;
    EndMatchScan(scan);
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

void StartGreedyParse(GreedyParser& parser) {
    parser.nextPosition = 0;
    parser.sampledBytes = 0;
    parser.sinks[0].counts = {};
    parser.sinks[1].counts = {};
}

void GreedyRun(GreedyParser& parser, int32_t end) {
    MatchScan scan = StartMatchScan();
    int32_t position = parser.nextPosition;
    SymbolCounts& large = parser.sinks[1].counts;
    SymbolCounts& small = parser.sinks[0].counts;
    constexpr ImplodeVariant smallVariant = implodeVariants[0];
    bool counting = parser.counting;
    int32_t sampled = 0;
    while (position < end) {
        if (counting && position >= sampledWhole) {
            int32_t inFrame = position % sampleFrame;
            if (inFrame < sampleStart) {
                // Past what the tables hold: they start afresh at the sample.
                int32_t sample = position - inFrame + sampleStart;
                if (sample >= end) {
                    position = end;
                    break;
                }
                position = sample;
                RestartMatchTables(scan, position);
                continue;
            }
            if (inFrame < sampleFrame - sampleParsed) {
                InsertNearPosition(scan, position);
                ++position;
                continue;
            }
        }
        MatchCandidate copy = NearestCopy(scan, position);
        if (copy.length < 3 || (copy.length == 3 && copy.distance > greedyTripleReach)) {
            uint8_t literal = FileByte(scan, position);
            if (counting) {
                ++large.literals[literal];
                ++large.literalCount;
                // No tree for plain bytes: their number is all that counts.
                ++small.literalCount;
                ++sampled;
            } else {
                WriteLiteral(parser.sinks[parser.variant], literal);
            }
            ++position;
            continue;
        }
        if (counting) {
            CountCopy<1>(large, copy.length, copy.distance);
            uint16_t copied = 0;
            if (copy.distance <= smallVariant.windowSize) {
                copied = std::min(copy.length, smallVariant.longestCopy);
                CountCopy<0>(small, copied, copy.distance);
            }
            small.literalCount += copy.length - copied;
            sampled += copy.length;
        } else {
            WriteGreedyCopy(parser, scan, position, copy);
        }
        int32_t after = position + copy.length;
        if (copy.length <= greedyInsertedLength) {
            for (int32_t inside = position + 1; inside < after; ++inside) {
                InsertNearPosition(scan, inside);
            }
        }
        position = after;
    }
    parser.nextPosition = position;
    parser.sampledBytes += sampled;
    EndMatchScan(scan);
}

void StartLazyParse(LazyParser& parser) {
    parser.nextPosition = 0;
    parser.coveredTo = 0;
    parser.pending = false;
}

void LazyRun(LazyParser& parser, int32_t end) {
    if (parser.variant == 0) {
        LazyRunOf<0>(parser, end);
    } else {
        LazyRunOf<1>(parser, end);
    }
}

void EndLazyParse(LazyParser& parser, int32_t end) {
    LazyRun(parser, end);
    if (parser.pending) {
        TakeCopy(parser.sink, parser.pendingCopy.length, parser.pendingCopy.distance);
        parser.pending = false;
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
    parser.nextPosition = 0;
    parser.quietFrom = 0;
    parser.quietTo = 0;
    parser.sink.counts = {};
}

void OptimalRun(OptimalParser& parser, int32_t end) {
    if (parser.variant == 0) {
        OptimalRunOf<0>(parser, end);
    } else {
        OptimalRunOf<1>(parser, end);
    }
}

void EndOptimalParse(OptimalParser& parser, int32_t end) {
    OptimalRun(parser, end);
    if (end > parser.stretchStart) {
        MatchScan scan = StartMatchScan();
        Stretch stretch{parser.price,  parser.step,      parser.stretchStart,
                        parser.priced, parser.quietFrom, parser.quietTo};
        if (parser.variant == 0) {
            EndStretch<0>(stretch, end, scan, parser.sink);
        } else {
            EndStretch<1>(stretch, end, scan, parser.sink);
        }
        parser.stretchStart = stretch.start;
        parser.priced = stretch.priced;
    }
}
