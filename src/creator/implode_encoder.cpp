// The passes of imploding a file.
#include "creator/implode_encoder.h"

#include <algorithm>

#include "creator/archive_output.h"
#include "creator/implode_matches.h"
#include "creator/stops.h"

// Turns a file's bytes into imploded data in two runs over the same input, first to count and then
// to write. ImplodeBytes feeds the match finder's buffer and StepPositions walks the positions
// that are ready, handing each search result to the running parsers, whose sinks count symbols or
// write them. EndImplodeCounting leaves the variant and trees that StartImplodeWriting needs, so
// counting must come first. The passes share implodeEncoder and matchFinder, so one file is
// processed at a time.
ImplodeEncoder implodeEncoder;

namespace {

// How far each parse follows the chains: the lazy parse of the counting pass sets the sizes
// that decide, the optimal one makes the data; most of the time goes to the optimal one.
constexpr uint8_t lazyChainLimit = 4;
// Must not exceed implodeChainLimitMax (16): ResetMatchFinder asserts it, and the found array has
// room for that many chain copies plus one of three bytes.
constexpr uint8_t optimalChainLimit = 12;

// The finder and the parses through the positions before `end`. A position is searched only
// when a parse will look at its copies; every other one just goes into the tables.
void StepPositions(int32_t end) {
    ImplodeEncoder& encoder = implodeEncoder;
    std::array<LazyParser, 2>& lazy = encoder.lazy;
    int32_t position = encoder.nextPosition;
    if (!encoder.writing) {
        for (; position < end; ++position) {
            // One search serves both parsers, since its results stay in matchFinder. FindMatches
            // also inserts the position, so exactly one of the two calls may run for it: a second
            // insertion would link the position to itself and cut its chain short.
            if (LazyNeedsSearch(lazy[0], position) || LazyNeedsSearch(lazy[1], position)) {
                FindMatches(position);
                LazyStep(lazy[0], position);
                LazyStep(lazy[1], position);
            } else {
                InsertPosition(position);
            }
        }
    } else if (encoder.parse == ImplodeParse::optimal) {
        OptimalParser& parser = encoder.optimal;
        for (; position < end; ++position) {
            if (!OptimalNeedsSearch(parser, position)) {
                InsertPosition(position);
                continue;
            }
            FindMatches(position);
            OptimalStep(parser, position);
        }
    } else {
        LazyParser& parser = lazy[encoder.variant];
        for (; position < end; ++position) {
            if (LazyNeedsSearch(parser, position)) {
                FindMatches(position);
                LazyStep(parser, position);
            } else {
                InsertPosition(position);
            }
        }
    }
    // With few bytes held, end lies before nextPosition: after the first 100 bytes it is 100 - 321
    // = -221, and the position must stay at 0.
    encoder.nextPosition = std::max(encoder.nextPosition, end);
}

// The positions left, and what the running parses still hold.
void EndParses() {
    ImplodeEncoder& encoder = implodeEncoder;
    MatchFinder& finder = matchFinder;
    // Set before stepping, because the last 320 positions have fewer than 321 bytes ahead and
    // FindMatches asserts that this happens at the end of input alone.
    finder.inputEnded = true;
    StepPositions(finder.bufferEnd);
    if (!encoder.writing) {
        EndLazyParse(encoder.lazy[0]);
        EndLazyParse(encoder.lazy[1]);
    } else if (encoder.parse == ImplodeParse::optimal) {
        EndOptimalParse(encoder.optimal, finder.bufferEnd);
    } else {
        EndLazyParse(encoder.lazy[encoder.variant]);
    }
}

}  // namespace

void AllocImplodeTables() {
    bool obtained = AllocMatchFinderTables();
    // The call stands left of && so that it is made even after an earlier refusal; one check then
    // covers both.
    obtained = AllocOptimalTables(implodeEncoder.optimal) && obtained;
    if (!obtained) {
        HaltWithError("Not enough memory to allocate implode data structures!");
    }
}

void FreeImplodeTables() {
    FreeOptimalTables(implodeEncoder.optimal);
    FreeMatchFinderTables();
}

void StartImplodeCounting() {
    ImplodeEncoder& encoder = implodeEncoder;
    ResetMatchFinder(lazyChainLimit);
    encoder.nextPosition = 0;
    encoder.writing = false;
    for (uint8_t variant = 0; variant < implodeVariants.size(); ++variant) {
        LazyParser& lazy = encoder.lazy[variant];
        lazy.variant = variant;
        lazy.sink = {variant, false, {}, nullptr};
        StartLazyParse(lazy);
    }
}

void EndImplodeCounting() {
    ImplodeEncoder& encoder = implodeEncoder;
    EndParses();
    // The largest value lets the first variant be taken whatever its size. With sizes 5000 and
    // 5000, variant 0 is stored first and variant 1 then replaces it.
    encoder.countedSize = UINT64_MAX;
    for (uint8_t variant = 0; variant < implodeVariants.size(); ++variant) {
        ImplodeTrees trees;
        const SymbolCounts& counts = encoder.lazy[variant].sink.counts;
        BuildImplodeTrees(counts, implodeVariants[variant], trees);
        uint64_t size = ImplodedSize(counts, implodeVariants[variant], trees);
        // Of equal sizes the three trees win: they adapt better when the file is parsed again.
        bool chosen =
            encoder.forced ? variant == encoder.forcedVariant : size <= encoder.countedSize;
        if (chosen) {
            encoder.variant = variant;
            encoder.countedSize = size;
            encoder.trees = trees;
        }
    }
}

void StartImplodeWriting(ImplodeParse parse) {
    ImplodeEncoder& encoder = implodeEncoder;
    const ImplodeVariant& variant = implodeVariants[encoder.variant];
    // A lazy writing pass needs the chain limit of the counting pass: another limit could find
    // other copies, and the data would no longer have countedSize bytes.
    ResetMatchFinder(parse == ImplodeParse::lazy ? lazyChainLimit : optimalChainLimit);
    encoder.nextPosition = 0;
    encoder.writing = true;
    encoder.parse = parse;
    // The sink points to encoder.trees, which must stay unchanged until the pass ends.
    TokenSink sink{encoder.variant, true, {}, &encoder.trees};
    if (parse == ImplodeParse::optimal) {
        OptimalParser& parser = encoder.optimal;
        parser.variant = encoder.variant;
        parser.sink = sink;
        SetTreeCosts(variant, encoder.trees, parser.costs);
        StartOptimalParse(parser);
    } else {
        LazyParser& parser = encoder.lazy[encoder.variant];
        parser.sink = sink;
        StartLazyParse(parser);
    }
    // This also clears the bit buffer, so it has to run before any token is written.
    WriteTreeDescriptions(variant, encoder.trees);
}

void EndImplodeWriting() {
    ImplodeEncoder& encoder = implodeEncoder;
    // The order matters: the parses write their last tokens, then the partial byte goes out, then
    // the archive buffer is flushed.
    EndParses();
    EndImplodedBits();
    FlushArchiveBuffer();
    encoder.optimal.sink.writing = false;
    encoder.lazy[encoder.variant].sink.writing = false;
    encoder.writing = false;
}

void ImplodeBytes(const uint8_t* bytes, size_t count) {
    ImplodeEncoder& encoder = implodeEncoder;
    while (count > 0) {
        uint32_t taken =
            AppendMatchInput(bytes, static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX)),
                             encoder.nextPosition - implodeLargeWindow);
        bytes += taken;
        count -= taken;
        // Stops 321 bytes short so that the longest copy can be measured at each position; the
        // rest wait for more input or EndParses. A full buffer of 32768 bytes lets positions 0 to
        // 32446 through. The next append keeps the bytes from 32447 - 8192 = 24255 on, which frees
        // 24255 bytes, so the loop always advances.
        StepPositions(matchFinder.bufferEnd - implodeLongestCopy);
    }
}

uint16_t ChosenImplodeFlags() {
    return implodeVariants[implodeEncoder.variant].flags;
}
