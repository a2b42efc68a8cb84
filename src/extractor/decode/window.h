// The window of Unreduce and Unimplode: the last windowSize bytes written for the current
// entry, which their copies reach back into. It is the history of the output area; before an
// entry's first byte it reads as zeros, so a copy from before the start writes zeros.
#pragma once

#include <cstdint>
#include <cstring>

#include "extractor/decode/entry_io.h"
#include "shared/mem_block.h"

struct Window {
    // The window's windowSize bytes in the arena (ReserveArena), taken with the tables of the
    // method so that memory runs out where it always did; the bytes are the output area's.
    MemBlock reservedBlock = nullptr;
    uint16_t windowSize = 4096;  // 4096, or 8192 for imploded entries with flag bit 1
};
extern Window window;

// The history of the output reaches windowSize bytes back and holds zeros. Before the
// entry's first byte.
void ResetWindow();

// `length` bytes from `distance` back, as copied one at a time, for the fast paths. 16 bytes a
// step: a step may write up to 15 bytes past the copy (the area has room), and when the copy
// is longer than its distance each step reads only bytes that a step before it wrote.
inline void CopyFromHistory(uint8_t* to, uint32_t distance, uint32_t length) {
    const uint8_t* from = to - distance;
    if (distance >= 16) {
        for (uint32_t i = 0; i < length; i += 16) {
            std::memcpy(to + i, from + i, 16);
        }
    } else if (distance == 1) {
        std::memset(to, from[0], length);
    } else {
        for (uint32_t i = 0; i < length; ++i) {
            to[i] = from[i];
        }
    }
}

// Writes through an OutputCursor with copies from the window. Copies are complete in
// themselves; the caller ends each element with EndElement.
struct WindowCursor {
    OutputCursor output;

    static WindowCursor Load() { return {OutputCursor::Load()}; }
    void Store() const { output.Store(); }
    int32_t Count() const { return output.Count(); }
    void EndElement() { output.EndElement(); }
    void Put(uint8_t b) { output.Put(b); }

    // `length` bytes from `distance` (1..windowSize) back, each as if copied on its own: a
    // copy longer than its distance repeats the bytes it has just written.
    inline void Copy(uint32_t distance, uint32_t length) {
        uint8_t* to = output.out;
        const uint8_t* from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);  // no byte of it is written before it is read
        } else {
            for (uint32_t i = 0; i < length; ++i) {
                to[i] = from[i];
            }
        }
        output.out = to + length;
    }
};
