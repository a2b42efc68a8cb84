// The code stream of method 1 (shrunk): the rules by which zekpak's compressor
// (creator/shrink/voravi.h, creator/shrink/voravi_dictionary.h) writes it and unzek's Unshrink
// (extractor/decode/unshrink.h) reads it, each keeping its dictionary in step with the other's.
//
// - Codes are packed low bit first without gaps; every code starts 9 bits wide.
// - Codes 0..255 stand for their byte. 256 is the control code and never a string. 257..8191
//   are handed out to new strings, in ascending order until the first partial clear.
// - Every code after the first defines one new string, one code late: the previous code's
//   string followed by the first byte of this code's string. A code that is not defined yet
//   can therefore only be the one being defined now: the previous string followed by its own
//   first byte.
// - 256 is followed by one more code of the same width: 1 makes every later code one bit
//   wider, 2 is a partial clear. The compressor widens right after it hands out 511, 1023,
//   2047 and 4095, never past 13 bits, and clears only when no code is left to hand out,
//   always right after the code of a single byte.
// - A partial clear frees every code of 257..8191 that is no other code's prefix when the
//   clear begins (a leaf of the tree of strings): a code whose children all go in the same
//   clear stays. The freed codes are handed out next, lowest first.
#pragma once

#include <cstdint>

constexpr uint16_t shrinkCodeCount = 8192;  // codes 0..8191
constexpr uint16_t shrinkControlCode = 256;
constexpr uint16_t shrinkFirstFreeCode = 257;  // the lowest code handed out to a string
constexpr uint16_t shrinkWiden = 1;            // after 256: every later code one bit wider
constexpr uint16_t shrinkPartialClear = 2;     // after 256: every leaf is freed
constexpr uint8_t shrinkFirstWidth = 9;
constexpr uint8_t shrinkWidestWritten = 13;  // the compressor never widens past it
