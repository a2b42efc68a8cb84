// The ring of the last windowSize bytes written for the current entry, shared by Unreduce
// and Unimplode: copies reach back into it. Before an entry's first byte it is all zeros.
#pragma once

#include <cstdint>

#include "extractor/entry_output.h"
#include "shared/mem_block.h"

struct Window {
    MemBlock window = nullptr;  // windowSize bytes, a block of its own
    uint16_t windowPos = 0;     // 0..windowSize - 1, where the next byte goes
    uint16_t windowSize = 4096;  // 4096, or 8192 for imploded entries with flag bit 1
};
extern Window window;

void ResetWindow();  // all zeros, windowPos 0, and the expansion state of Unreduce to 0

inline void PutWindowByte(uint8_t b) {
    Window& ring = window;
    PutOutputByte(b);
    ring.window[ring.windowPos] = b;
    ring.windowPos = static_cast<uint16_t>((ring.windowPos + 1) % ring.windowSize);
}
