// The ring of the last windowSize bytes written for the current entry, shared by Unreduce
// and Unimplode: their copies reach back into it. Before an entry's first byte it is all
// zeros, so a copy from before the start writes zeros.
#pragma once

#include <cstdint>
#include <cstring>

#include "extractor/entry_output.h"
#include "shared/mem_block.h"

struct Window {
    MemBlock window = nullptr;   // windowSize bytes, a block of its own
    uint16_t windowPos = 0;      // 0..windowSize - 1, where the next byte goes
    uint16_t windowSize = 4096;  // 4096, or 8192 for imploded entries with flag bit 1
};
extern Window window;

// Every byte of the window 0, windowPos 0, and no DLE sequence of Unreduce open. Needs the
// window block.
void ResetWindow();

// The byte to the output file and into the ring. Both window sizes are powers of two, so
// "modulo windowSize" is a mask.
inline void PutWindowByte(uint8_t b) {
    Window& ring = window;
    PutOutputByte(b);
    ring.window[ring.windowPos] = b;
    ring.windowPos = static_cast<uint16_t>((ring.windowPos + 1) & (ring.windowSize - 1));
}

// `length` bytes from `distance` (1..windowSize) bytes back, through the output and into
// the ring, with the result of PutWindowByte of each byte in turn: a copy longer than its
// distance repeats the bytes it has just written.
inline void CopyFromWindow(uint16_t distance, uint16_t length) {
    Window& ring = window;
    uint8_t* bytes = ring.window;
    const uint16_t size = ring.windowSize;
    const uint16_t mask = static_cast<uint16_t>(size - 1);
    uint16_t pos = ring.windowPos;
    uint16_t from = static_cast<uint16_t>((pos - distance) & mask);
    OutputWriter& writer = outputWriter;
    // A short copy goes byte by byte into both blocks at once, where the output buffer has
    // room for all of it: the same bytes, with no call and no flush in between.
    if (length <= 32 && writer.outputPos + length <= outputBufferSize + 1u) {
        uint8_t* out = writer.outputBuffer + writer.outputPos - 1;
        for (uint16_t i = 0; i < length; ++i) {
            uint8_t b = bytes[from];
            bytes[pos] = b;
            out[i] = b;
            pos = static_cast<uint16_t>((pos + 1) & mask);
            from = static_cast<uint16_t>((from + 1) & mask);
        }
        ring.windowPos = pos;
        writer.outputPos = static_cast<uint16_t>(writer.outputPos + length);
        writer.outputCount =
            static_cast<int32_t>(static_cast<uint32_t>(writer.outputCount) + length);
        if (writer.outputPos > outputBufferSize) {
            FlushOutputBuffer();
        }
        return;
    }
    // Neither end wraps, and each source byte is read before the copy writes over it: the
    // source lies a full distance behind (distance >= length), or ahead of the place
    // written (from the previous round of the ring). Then one block move does the same.
    if (from + length <= size && pos + length <= size && (distance >= length || from > pos)) {
        std::memmove(bytes + pos, bytes + from, length);
        PutOutputBytes(bytes + pos, length);
        ring.windowPos = static_cast<uint16_t>((pos + length) & mask);
        return;
    }
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t b = bytes[from];
        bytes[pos] = b;
        PutOutputByte(b);
        pos = static_cast<uint16_t>((pos + 1) & mask);
        from = static_cast<uint16_t>((from + 1) & mask);
    }
    ring.windowPos = pos;
}

// The window and the output buffer held in locals while a decoder's loop runs, so that a
// byte costs no trip through memory for the positions: each byte goes into both, exactly as
// PutWindowByte puts it, and the buffer is flushed at the same byte. Load it before the
// loop, write only through it, and Store it before anything else reads the output state.
struct WindowCursor {
    uint8_t* ring = nullptr;
    uint32_t pos = 0;   // windowPos
    uint32_t mask = 0;  // windowSize - 1: both sizes are powers of two
    uint8_t* out = nullptr;
    uint32_t outPos = 0;  // outputPos - 1: the next free byte of the output buffer
    uint32_t count = 0;   // outputCount, in 32-bit arithmetic

    static WindowCursor Load() {
        WindowCursor cursor;
        cursor.ring = window.window;
        cursor.pos = window.windowPos;
        cursor.mask = window.windowSize - 1u;
        cursor.out = outputWriter.outputBuffer;
        cursor.outPos = outputWriter.outputPos - 1u;
        cursor.count = static_cast<uint32_t>(outputWriter.outputCount);
        return cursor;
    }

    void Store() const {
        window.windowPos = static_cast<uint16_t>(pos);
        outputWriter.outputPos = static_cast<uint16_t>(outPos + 1);
        outputWriter.outputCount = static_cast<int32_t>(count);
    }

    int32_t Count() const { return static_cast<int32_t>(count); }

    void FlushFull() {
        Store();
        FlushOutputBuffer();
        outPos = 0;
    }

    inline void Put(uint8_t b) {
        ring[pos] = b;
        pos = (pos + 1) & mask;
        out[outPos++] = b;
        ++count;
        if (outPos == outputBufferSize) {
            FlushFull();
        }
    }

    // `length` bytes from `distance` (1..windowSize) back, each as Put puts it: a copy
    // longer than its distance repeats the bytes it has just written.
    inline void Copy(uint32_t distance, uint32_t length) {
        uint32_t from = (pos - distance) & mask;
        while (length > 0) {
            // As much as the output buffer has room for, byte by byte into both blocks.
            uint32_t room = outputBufferSize - outPos;
            uint32_t run = length < room ? length : room;
            uint8_t* to = out + outPos;
            // A long run whose source lies a full run behind, with neither end wrapping:
            // no byte of it is written before it is read, so block moves do the same.
            if (run >= 16 && distance >= run && from + run <= mask + 1 && pos + run <= mask + 1) {
                std::memmove(ring + pos, ring + from,
                             run);  // the same place at distance windowSize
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
            outPos += run;
            count += run;
            length -= run;
            if (outPos == outputBufferSize) {
                FlushFull();
            }
        }
    }
};
