// The tables of the match finder, their new bases, and the buffer of the file's bytes.
#include "creator/implode/implode_matches.h"

// Keeps the state that the implode parses share through one global: a sliding buffer of the file's
// bytes and tables of 16-bit values that stand for positions relative to positionBase, 0 meaning
// none. The blocks are obtained first, and ResetMatchFinder then begins a pass. AppendMatchInput
// feeds the bytes in, and FindMatches and InsertPosition work on the tables between StartMatchScan
// and EndMatchScan. Since the values are relative, the tables have to be shifted or emptied
// together with any change of the base.
MatchFinder matchFinder;

namespace {

// Every value moves down by rebaseStep; those that would not stay above 0 become none.
void RebaseTable(uint16_t* table, uint32_t size) {
    constexpr uint16_t step = matchRebaseStep;
    for (uint32_t i = 0; i < size; ++i) {
        uint16_t value = table[i];
        // A value of step + 1 becomes 1, the smallest that still names a position; step itself
        // becomes 0.
        table[i] = static_cast<uint16_t>(value >= step ? value - step : 0);
    }
}

}  // namespace

// The base is not touched here: the caller has to raise it by the same step, or the values would
// name other positions. pairs may be nullptr and is then skipped.
void RebaseMatchTables(uint16_t* heads, uint16_t* chain, uint16_t* quads, uint16_t* triples,
                       uint16_t* pairs) {
    RebaseTable(heads, matchHashSize);
    RebaseTable(chain, matchChainSize);
    RebaseTable(quads, matchHashSize);
    RebaseTable(triples, matchHashSize);
    if (pairs != nullptr) {
        RebaseTable(pairs, matchHashSize);
    }
}

void RestartMatchTables(MatchScan& scan, int32_t position) {
    std::fill(scan.heads, scan.heads + matchHashSize, uint16_t{0});
    std::fill(scan.quads, scan.quads + matchHashSize, uint16_t{0});
    std::fill(scan.triples, scan.triples + matchHashSize, uint16_t{0});
    std::fill(scan.pairs, scan.pairs + matchHashSize, uint16_t{0});
    // Relative to this base, `position` has the value matchRebaseStep + 1, so it is still above 0
    // after one rebase.
    scan.positionBase = position - matchRebaseStep - 1;
}

void FindMatches(int32_t position) {
    MatchScan scan = StartMatchScan();
    if (scan.keepPairs) {
        FindMatches<true>(scan, position, matchFinder.last);
    } else {
        FindMatches<false>(scan, position, matchFinder.last);
    }
    EndMatchScan(scan);
}

void InsertPosition(int32_t position) {
    MatchScan scan = StartMatchScan();
    InsertPosition(scan, position);
    EndMatchScan(scan);
}

bool AllocMatchFinderTables() {
    MatchFinder& finder = matchFinder;
    bool obtained = AllocBlock(finder.buffer, matchBufferSize) == 0;
    // AllocBlock stands left of && so that each block is asked for even after an earlier refusal;
    // one refusal makes the result false.
    obtained = AllocBlock(finder.headBlock, matchHashSize * 2) == 0 && obtained;
    obtained = AllocBlock(finder.chainBlock, matchChainSize * 2) == 0 && obtained;
    obtained = AllocBlock(finder.quadBlock, matchHashSize * 2) == 0 && obtained;
    obtained = AllocBlock(finder.tripleBlock, matchHashSize * 2) == 0 && obtained;
    obtained = AllocBlock(finder.pairBlock, matchHashSize * 2) == 0 && obtained;
    finder.heads = reinterpret_cast<uint16_t*>(finder.headBlock);
    finder.chain = reinterpret_cast<uint16_t*>(finder.chainBlock);
    finder.quads = reinterpret_cast<uint16_t*>(finder.quadBlock);
    finder.triples = reinterpret_cast<uint16_t*>(finder.tripleBlock);
    finder.pairs = reinterpret_cast<uint16_t*>(finder.pairBlock);
    return obtained;
}

void FreeMatchFinderTables() {
    MatchFinder& finder = matchFinder;
    FreeBlock(finder.pairBlock);
    FreeBlock(finder.tripleBlock);
    FreeBlock(finder.quadBlock);
    FreeBlock(finder.chainBlock);
    FreeBlock(finder.headBlock);
    FreeBlock(finder.buffer);
    // These point into the blocks just freed.
    finder.heads = finder.chain = finder.quads = finder.triples = finder.pairs = nullptr;
}

void ResetMatchFinder(uint8_t chainLimit, bool keepPairs) {
    MatchFinder& finder = matchFinder;
    assert(chainLimit >= 1 && chainLimit <= implodeChainLimitMax);
    finder.chainLimit = chainLimit;
    finder.keepPairs = keepPairs;
    std::fill(finder.heads, finder.heads + matchHashSize, uint16_t{0});
    std::fill(finder.quads, finder.quads + matchHashSize, uint16_t{0});
    std::fill(finder.triples, finder.triples + matchHashSize, uint16_t{0});
    std::fill(finder.pairs, finder.pairs + matchHashSize, uint16_t{0});
    // A link is only followed from a position that is in the chains, whose link is set.
    finder.bufferStart = 0;
    finder.bufferEnd = 0;
    // Position 0 gets the value matchRebaseStep + 1, which cannot be mistaken for none.
    finder.positionBase = -matchRebaseStep - 1;
    finder.inputEnded = false;
    finder.last = {};
}

// Takes what fits and returns that count, so the caller repeats with the rest. keepFrom, the first
// position still needed, matters only when the buffer is full.
uint32_t AppendMatchInput(const uint8_t* bytes, uint32_t count, int32_t keepFrom) {
    MatchFinder& finder = matchFinder;
    int32_t held = finder.bufferEnd - finder.bufferStart;
    if (held == matchBufferSize) {
        // Early in a file keepFrom can be negative, before the first byte held.
        keepFrom = std::max(keepFrom, finder.bufferStart);
        // At least 1024 bytes must come free: with no room the call would take 0 bytes and the
        // loop in ImplodeBytes would never advance.
        assert(finder.bufferEnd - keepFrom <= matchBufferSize - 1024);
        std::memmove(finder.buffer, finder.buffer + (keepFrom - finder.bufferStart),
                     static_cast<size_t>(finder.bufferEnd - keepFrom));
        finder.bufferStart = keepFrom;
        held = finder.bufferEnd - keepFrom;
    }
    uint32_t taken = std::min<uint32_t>(count, static_cast<uint32_t>(matchBufferSize - held));
    std::memcpy(finder.buffer + held, bytes, taken);
    finder.bufferEnd += static_cast<int32_t>(taken);
    return taken;
}
