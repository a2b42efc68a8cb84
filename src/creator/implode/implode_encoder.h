// Imploding one file, method 6, in passes over its bytes. The counting pass parses samples of
// the file greedily for the 8K window, cheaply, and counts the symbols of both variants, the
// small window taking the same copies where they reach: that gives each variant its trees and
// an estimate of its size, and the smaller variant is chosen, with the parse that will write
// it. A writing pass then sends the chosen variant's tree descriptions and the whole file
// parsed again: lazily where the samples' copies are long, where the optimal parse would gain
// little for its time, and optimally where they are short. The caller reads the file and hands
// its bytes to each pass, and knows the size written only once it is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "creator/implode/implode_output.h"
#include "creator/implode/implode_parsers.h"

enum class ImplodeParse : uint8_t { greedy, lazy, optimal };

// The tables are those of the match finder (176 KiB in six blocks) and of the optimal parse
// (32 KiB in two): 13320 paragraphs of the arena, held for the whole run. The rest is a few
// KiB of counts, trees and costs in this record. None of it grows with the file.
struct ImplodeEncoder {
    GreedyParser greedy;    // the counting pass, or a writing pass with its parse
    LazyParser lazy;        // a writing pass
    OptimalParser optimal;  // a writing pass
    ParseCosts costs;       // under the chosen variant's trees, for the writing parses
    bool writing = false;   // in a writing pass: only `parse` of `variant` runs
    ImplodeParse parse = ImplodeParse::greedy;
    uint8_t variant = 1;                               // the chosen one, after EndImplodeCounting
    ImplodeParse chosenParse = ImplodeParse::optimal;  // the parse chosen to write it
    // Bytes of its data as the counting pass estimates them: exact, for the greedy parse,
    // where the file was counted whole (up to 64 KiB).
    uint64_t estimatedSize = 0;
    bool countedWhole = false;
    ImplodeTrees trees;  // its trees
    // Set by a test hook only: the variant, and the parse the writer uses, whatever the
    // sizes.
    bool forced = false;
    uint8_t forcedVariant = 1;
    ImplodeParse forcedParse = ImplodeParse::optimal;
};
extern ImplodeEncoder implodeEncoder;

// The tables, once per run; a refusal ends the program through HaltWithError.
void AllocImplodeTables();
void FreeImplodeTables();

// The counting pass over a file, from its first byte: StartImplodeCounting, the bytes in order
// through ImplodeBytes in runs of any size, then EndImplodeCounting, which chooses the
// variant and the parse (variant, chosenParse, estimatedSize, trees).
void StartImplodeCounting();
void EndImplodeCounting();
// Where a file is short and the optimal parse writes it, the trees of the counting pass,
// which are those of a greedy parse, fit the optimal parse's copies poorly: a refining pass
// between the two (StartImplodeRefining, the same bytes again, EndImplodeRefining) runs the
// optimal parse by the costs of those trees, only counting, and gives the trees its counts
// make. The writing pass then uses those.
bool ImplodeRefines();  // after EndImplodeCounting: whether the refining pass pays
void StartImplodeRefining();
void EndImplodeRefining();
// A writing pass of the chosen variant with `parse`: the same bytes again, the data written
// through PutArchiveByte, then the last partial byte and FlushArchiveBuffer. Other bytes than
// those counted still make valid data of them, of whatever size.
void StartImplodeWriting(ImplodeParse parse);
void EndImplodeWriting();
void ImplodeBytes(const uint8_t* bytes, size_t count);

uint16_t ChosenImplodeFlags();  // the general purpose flags of the chosen variant
