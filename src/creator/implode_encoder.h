// Imploding one file, method 6, in passes over its bytes. The first pass parses the file
// lazily for both variants at once and counts their symbols, which gives each variant its
// trees and the exact size of its lazily parsed data; the smaller variant is chosen. A writing
// pass then sends the chosen variant's tree descriptions and the file parsed again, either
// lazily (exactly the data counted) or optimally by the costs of the trees written (almost
// always fewer bytes, but not by construction). The caller reads the file and hands its
// bytes to each pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "creator/implode_output.h"
#include "creator/implode_parsers.h"

enum class ImplodeParse : uint8_t { lazy, optimal };

// The tables are those of the match finder (144 KiB in five blocks) and of the optimal parse
// (32 KiB in two): 11271 paragraphs of the arena, held for the whole run. The rest is a few
// KiB of counts, trees and costs in this record. None of it grows with the file.
struct ImplodeEncoder {
    std::array<LazyParser, 2> lazy{};  // per variant, both in the counting pass
    OptimalParser optimal;             // for the chosen variant, in a writing pass
    bool writing = false;              // in a writing pass: only `parse` of `variant` runs
    ImplodeParse parse = ImplodeParse::lazy;
    int32_t nextPosition = 0;  // the next position the finder and the parses take
    uint8_t variant = 1;       // the chosen one, after EndImplodeCounting
    uint64_t countedSize = 0;  // bytes of its lazily parsed data
    ImplodeTrees trees;        // its trees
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
// variant (variant, countedSize, trees).
void StartImplodeCounting();
void EndImplodeCounting();
// A writing pass of the chosen variant with `parse`: the same bytes again, the data written
// through PutArchiveByte, then the last partial byte and FlushArchiveBuffer. Other bytes than
// those counted still make valid data of them, of whatever size.
void StartImplodeWriting(ImplodeParse parse);
void EndImplodeWriting();
void ImplodeBytes(const uint8_t* bytes, size_t count);

uint16_t ChosenImplodeFlags();  // the general purpose flags of the chosen variant
