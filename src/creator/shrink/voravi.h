// The Voravi compressor: it writes the compressed data of method 1 (shrunk), as stated in
// shared/shrink_codes.h, which unzek's Unshrink reads. LZW over the Voravi dictionary, codes
// of 9 to 13 bits written low bit first, 256,1 before the codes widen by one bit and 256,2
// when a full table frees its leaves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "creator/shrink/voravi_dictionary.h"

constexpr uint16_t voraviControlCode = shrinkControlCode;
constexpr uint8_t voraviMaxWidth = shrinkWidestWritten;

// The codes gather in bitBuffer, the first bit written in bit 0, and go out four bytes at a
// time; whatever whole bytes it holds go out before VoraviByte, VoraviBytes and PutCode
// return, so that between calls it holds only the bits of the byte being filled.
struct VoraviState {
    int16_t prefixCode = 0;  // the code of the string matched so far
    uint8_t codeWidth = 9;   // bits of every code written now, 9..13
    uint16_t maxCode = 511;  // largest code that fits codeWidth bits
    uint64_t bitBuffer = 0;  // bits not written yet, the next one in bit 0
    uint8_t bitCount = 0;    // bits in bitBuffer: below 32 within a call, below 8 between calls
    bool firstByte = true;   // set by the caller before each file's first byte
};
extern VoraviState voraviState;

// One byte 0..255 of the current file, or -1 for its end: the end writes the pending code
// and the last partial byte and flushes the archive buffer (nothing for an empty file).
void VoraviByte(int16_t value);
// The same as VoraviByte for each of the count bytes, in order, with the dictionary lookup
// of the bytes that extend the current string inlined into one loop.
void VoraviBytes(const uint8_t* bytes, size_t count);

// A step of VoraviByte, open to tests: codeWidth bits of code, low bit first, after the bits
// pending in bitBuffer, and every whole byte out; -1 writes the partial byte.
void PutCode(int16_t code);
