// The ring of the last windowSize bytes written for the current entry, shared by Unreduce
// and Unimplode: their copies reach back into it. Before an entry's first byte it is all
// zeros, so a copy from before the start writes zeros.
#pragma once

#include <cstdint>
#include <cstring>

#include "extractor/entry_io.h"
#include "shared/mem_block.h"

struct Window {
    MemBlock window = nullptr;   // windowSize bytes, a block of its own
    uint16_t windowPos = 0;      // 0..windowSize - 1, where the next byte goes
    uint16_t windowSize = 4096;  // 4096, or 8192 for imploded entries with flag bit 1
};
extern Window window;

// Every byte of the window 0 and windowPos 0. Needs the window block.
void ResetWindow();

// The window and the output block held in locals while a decoder's loop runs: each byte
// goes into both, the ring's place moving on modulo windowSize (both sizes are powers of
// two, so that is a mask), and the output block is written out at the same byte as ever.
// Load it before the loop, write only through it, and Store it before anything else reads
// the window or the output state.
struct WindowCursor {
    uint8_t* ring = nullptr;
    uint32_t pos = 0;   // windowPos
    uint32_t mask = 0;  // windowSize - 1
    OutputCursor output;

    static WindowCursor Load() {
        return {window.window, window.windowPos, window.windowSize - 1u, OutputCursor::Load()};
    }

    void Store() const {
        window.windowPos = static_cast<uint16_t>(pos);
        output.Store();
    }

    int32_t Count() const { return output.Count(); }

    inline void Put(uint8_t b) {
        ring[pos] = b;
        pos = (pos + 1) & mask;
        output.Put(b);
    }

    // `length` bytes from `distance` (1..windowSize) back, each as Put puts it: a copy
    // longer than its distance repeats the bytes it has just written.
    inline void Copy(uint32_t distance, uint32_t length) {
        uint32_t from = (pos - distance) & mask;
        while (length > 0) {
            // As much as the output block has room for, byte by byte into both blocks.
            uint32_t room = output.Room();
            uint32_t run = length < room ? length : room;
            uint8_t* to = output.Free();
            // A long run whose source lies a full run behind, with neither end wrapping:
            // no byte of it is written before it is read, so block moves do the same. The
            // source may be the place itself (distance windowSize): memmove allows that.
            if (run >= 16 && distance >= run && from + run <= mask + 1 && pos + run <= mask + 1) {
                std::memmove(ring + pos, ring + from, run);
                std::memcpy(to, ring + pos, run);
                pos = (pos + run) & mask;
                from = (from + run) & mask;
            } else {
                for (uint32_t i = 0; i < run; ++i) {
                    uint8_t b = ring[from];
                    ring[pos] = b;
                    to[i] = b;
                    pos = (pos + 1) & mask;
                    from = (from + 1) & mask;
                }
            }
            output.Commit(run);
            length -= run;
        }
    }
};
