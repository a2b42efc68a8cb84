// The passes of imploding a file.
#include "creator/implode/implode_encoder.h"

#include <algorithm>

#include "creator/archive_output.h"
#include "creator/implode/implode_matches.h"
#include "creator/stops.h"

ImplodeEncoder implodeEncoder;

namespace {

// How far the writing parses follow the chains (the greedy one looks at none).
constexpr uint8_t lazyChainLimit = 8;
constexpr uint8_t optimalChainLimit = 8;
// Where the samples' copies are at least this long on average, the lazy parse writes a file
// of more than 1 MiB: the optimal one searches most positions inside short copies and few
// inside long ones, and where they are long the lazy parse comes within about a percent of it
// in half the time. A shorter file takes well under a tenth of a second either way.
constexpr uint32_t lazyCopyLength = 8;
constexpr int32_t lazyFileSize = 1 << 20;
// Up to this size a file that the optimal parse writes is parsed once more to refine its
// trees: the data come out some 1 to 10 percent smaller than with the greedy parse's trees,
// for well under half a second.
constexpr int32_t refinedFileSize = 4 << 20;

// The running parse through the positions before `end`.
void RunParse(int32_t end) {
    ImplodeEncoder& encoder = implodeEncoder;
    if (!encoder.writing || encoder.parse == ImplodeParse::greedy) {
        GreedyRun(encoder.greedy, end);
    } else if (encoder.parse == ImplodeParse::lazy) {
        LazyRun(encoder.lazy, end);
    } else {
        OptimalRun(encoder.optimal, end);
    }
}

// The positions left, and what the running parse still holds.
void EndParse() {
    ImplodeEncoder& encoder = implodeEncoder;
    MatchFinder& finder = matchFinder;
    finder.inputEnded = true;
    if (!encoder.writing || encoder.parse == ImplodeParse::greedy) {
        GreedyRun(encoder.greedy, finder.bufferEnd);
    } else if (encoder.parse == ImplodeParse::lazy) {
        EndLazyParse(encoder.lazy, finder.bufferEnd);
    } else {
        EndOptimalParse(encoder.optimal, finder.bufferEnd);
    }
}

int32_t ParsedUpTo() {
    const ImplodeEncoder& encoder = implodeEncoder;
    if (!encoder.writing || encoder.parse == ImplodeParse::greedy) {
        return encoder.greedy.nextPosition;
    }
    if (encoder.parse == ImplodeParse::lazy) {
        return encoder.lazy.nextPosition;
    }
    return encoder.optimal.nextPosition;
}

// The bytes of a variant's data from counts of `sampled` of the file's `size` bytes: the
// descriptions, and the bits of the literals and copies as many times over as the file is
// longer than the samples.
uint64_t EstimatedSize(const SymbolCounts& counts, const ImplodeVariant& variant,
                       const ImplodeTrees& trees, int32_t sampled, int32_t size) {
    uint64_t bits = CodedTokenBits(counts, variant, trees);
    if (sampled < size) {
        bits = bits * static_cast<uint64_t>(size) / static_cast<uint64_t>(sampled);
    }
    return TreeDescriptionBytes(variant, trees) + (bits + 7) / 8;
}

// A pass of the chosen variant's parse that writes, or that only counts.
void StartPass(ImplodeParse parse, bool writing) {
    ImplodeEncoder& encoder = implodeEncoder;
    const ImplodeVariant& variant = implodeVariants[encoder.variant];
    encoder.writing = true;
    encoder.parse = parse;
    TokenSink sink{encoder.variant, writing, {}, &encoder.trees};
    SetTreeCosts(variant, encoder.trees, encoder.costs);
    if (parse == ImplodeParse::optimal) {
        ResetMatchFinder(optimalChainLimit, !variant.literalTree);
        OptimalParser& parser = encoder.optimal;
        parser.variant = encoder.variant;
        parser.sink = sink;
        parser.costs = &encoder.costs;
        StartOptimalParse(parser);
    } else if (parse == ImplodeParse::lazy) {
        ResetMatchFinder(lazyChainLimit, !variant.literalTree);
        LazyParser& parser = encoder.lazy;
        parser.variant = encoder.variant;
        parser.sink = sink;
        parser.costs = &encoder.costs;
        StartLazyParse(parser);
    } else {
        ResetMatchFinder(1, false);
        GreedyParser& parser = encoder.greedy;
        parser.counting = false;
        parser.variant = encoder.variant;
        parser.sinks[encoder.variant] = sink;
        StartGreedyParse(parser);
    }
    if (writing) {
        WriteTreeDescriptions(variant, encoder.trees);
    }
}

}  // namespace

void AllocImplodeTables() {
    bool obtained = AllocMatchFinderTables();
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
    ResetMatchFinder(1, false);
    encoder.writing = false;
    GreedyParser& greedy = encoder.greedy;
    greedy.counting = true;
    for (uint8_t variant = 0; variant < implodeVariants.size(); ++variant) {
        greedy.sinks[variant] = {variant, false, {}, nullptr};
    }
    StartGreedyParse(greedy);
}

void EndImplodeCounting() {
    ImplodeEncoder& encoder = implodeEncoder;
    EndParse();
    const GreedyParser& greedy = encoder.greedy;
    int32_t size = matchFinder.bufferEnd;
    encoder.countedWhole = greedy.sampledBytes == size;
    encoder.estimatedSize = UINT64_MAX;
    for (uint8_t variant = 0; variant < implodeVariants.size(); ++variant) {
        ImplodeTrees trees;
        const SymbolCounts& counts = greedy.sinks[variant].counts;
        BuildImplodeTrees(counts, implodeVariants[variant], trees);
        uint64_t estimate =
            EstimatedSize(counts, implodeVariants[variant], trees, greedy.sampledBytes, size);
        // Of equal sizes the three trees win: they adapt better when the file is parsed again.
        bool chosen =
            encoder.forced ? variant == encoder.forcedVariant : estimate <= encoder.estimatedSize;
        if (chosen) {
            encoder.variant = variant;
            encoder.estimatedSize = estimate;
            encoder.trees = trees;
        }
    }
    const SymbolCounts& large = greedy.sinks[1].counts;
    uint32_t copied = static_cast<uint32_t>(greedy.sampledBytes) - large.literalCount;
    bool longCopies = large.copyCount > 0 && copied >= lazyCopyLength * uint64_t{large.copyCount};
    encoder.chosenParse =
        longCopies && size > lazyFileSize ? ImplodeParse::lazy : ImplodeParse::optimal;
}

bool ImplodeRefines() {
    const ImplodeEncoder& encoder = implodeEncoder;
    return !encoder.forced && encoder.chosenParse == ImplodeParse::optimal &&
           matchFinder.bufferEnd <= refinedFileSize;
}

void StartImplodeRefining() {
    StartPass(ImplodeParse::optimal, false);
}

void EndImplodeRefining() {
    ImplodeEncoder& encoder = implodeEncoder;
    EndParse();
    encoder.writing = false;
    BuildImplodeTrees(encoder.optimal.sink.counts, implodeVariants[encoder.variant], encoder.trees);
}

void StartImplodeWriting(ImplodeParse parse) {
    StartPass(parse, true);
}

void EndImplodeWriting() {
    ImplodeEncoder& encoder = implodeEncoder;
    EndParse();
    EndImplodedBits();
    FlushArchiveBuffer();
    encoder.optimal.sink.writing = false;
    encoder.lazy.sink.writing = false;
    encoder.greedy.sinks[encoder.variant].writing = false;
    encoder.writing = false;
}

void ImplodeBytes(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        uint32_t taken =
            AppendMatchInput(bytes, static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX)),
                             ParsedUpTo() - implodeLargeWindow);
        bytes += taken;
        count -= taken;
        RunParse(matchFinder.bufferEnd - implodeLongestCopy);
    }
}

uint16_t ChosenImplodeFlags() {
    return implodeVariants[implodeEncoder.variant].flags;
}
