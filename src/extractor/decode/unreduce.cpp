// The Unreduce tables, the DLE machine and the decoder.
#include "extractor/decode/unreduce.h"

#include "extractor/archive_reader.h"
#include "extractor/decode/bit_stream.h"
#include "extractor/decode/window.h"

UnreduceTables unreduceTables;

namespace {

constexpr uint16_t followerBlockSize = 256 * 2 + 256 * followerSetCapacity;
static_assert(followerBlockSize == 8704);

// The low bits of the byte after a DLE that carry the length, by compression factor 1..4;
// the bits above them are the high bits of the distance.
constexpr std::array<uint8_t, 5> lengthMasks = {0, 0x7F, 0x3F, 0x1F, 0x0F};

// The DLE machine: state 0 plain bytes, 1 after a DLE, 2 waiting for the extra length byte,
// 3 waiting for the low byte of the distance. Held in locals by the loops that run it.
struct ReducedExpansion {
    uint32_t expandState = 0;  // 0..3; 0 as an entry's bytes begin
    uint32_t matchByte = 0;    // the byte after the DLE; its high bits are the distance's
    uint32_t matchLength = 0;  // the copy has matchLength + 3 bytes
};

// One byte x through the DLE machine of the factor whose length mask and distance shift are
// given: a plain byte goes to `output` with Put, a copy with Copy(distance, length), complete
// in itself (even past uncompressedSize). Both the exact and the fast loop run it, each with
// its own output.
template <typename Output>
inline void ExpandReducedByte(ReducedExpansion& expansion, Output& output, uint32_t x,
                              uint32_t lengthMask, uint32_t distanceShift) {
    // Most bytes are plain: one test for them before the machine's states.
    if (expansion.expandState == 0 && x != reducedDle) [[likely]] {
        output.Put(static_cast<uint8_t>(x));
        return;
    }
    switch (expansion.expandState) {
        case 0:
            expansion.expandState = 1;
            break;
        case 1:
            if (x == 0) {
                output.Put(reducedDle);
                expansion.expandState = 0;
            } else {
                expansion.matchByte = x;
                expansion.matchLength = x & lengthMask;
                expansion.expandState = expansion.matchLength == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            expansion.matchLength += x;
            expansion.expandState = 3;
            break;
        default: {
            // 1..4096 back.
            uint32_t distance = (expansion.matchByte >> distanceShift) * 256 + x + 1;
            output.Copy(distance, expansion.matchLength + 3);
            expansion.expandState = 0;
            break;
        }
    }
}

// The next byte of the DLE machine's input: plain 8 bits when the set of `last` is empty or
// the flag bit is 1, else an index into that set; -1 once the data end before the byte is
// whole. A flag that cannot be read reads as 1; the byte after it then cannot be read either.
int16_t ReadReducedByte(BitCursor& bits, const FollowerSets& sets, uint8_t last) {
    uint8_t width = sets.indexWidth[last];
    if (width != 0 && bits.ReadOne() == 0) {
        int16_t index = bits.ReadShort(width);
        return index < 0 ? int16_t{-1}
                         : int16_t{sets.followers[last][static_cast<uint16_t>(index)]};
    }
    return bits.ReadShort(8);
}

// The output of the fast loop: bytes straight into the area, copies by CopyFromHistory.
struct FastReducedOutput {
    uint8_t*& out;
    void Put(uint8_t b) { *out++ = b; }
    void Copy(uint32_t distance, uint32_t length) {
        CopyFromHistory(out, distance, length);
        out += length;
    }
};

// The fast path decodes this many bytes from one refill; a byte takes at most a flag bit and
// 8 plain bits (an index into a set takes a flag bit and at most 5).
constexpr uint32_t fastBytesPerRefill = 6;
constexpr uint32_t widestReducedByte = 1 + 8;
static_assert(fastBytesPerRefill * widestReducedByte < FastBits::refillBits,
              "the bytes decoded between two refills");

// Bytes on the fast path while it may run, from the exact state and back to it, the DLE
// machine's state held in `expansion`; no byte is ever left half read. One instance per
// compression factor, so that its mask and shift are constants.
template <uint8_t compressionFactor>
void RunFastBytes(BitCursor& bits, WindowCursor& cursor, ReducedExpansion& expansion, uint8_t& last,
                  uint32_t size) {
    EntryBytes input = AvailableEntryBytes();
    if (!FastBits::CanEnter(bits, input)) {
        return;
    }
    constexpr uint32_t lengthMask = lengthMasks[compressionFactor];
    constexpr uint32_t distanceShift = 8u - compressionFactor;
    const FollowerSets& sets = unreduceTables.followerSets;
    FastBits fast = FastBits::Enter(bits, input);
    OutputCursor output = cursor.output;
    ReducedExpansion machine = expansion;
    uint32_t previous = last;
    for (;;) {
        // One compare a byte for both ends: the block that fills and uncompressedSize.
        int64_t toSize = int64_t{size} - static_cast<uint32_t>(output.Count());
        if (toSize <= 0) {
            break;
        }
        uint8_t* end = output.out + (toSize < outputBlockSize ? toSize : int64_t{outputBlockSize});
        uint8_t* outLimit = end < output.blockEnd ? end : output.blockEnd;
        FastReducedOutput put{output.out};
        while (fast.CanRefill() && output.out < outLimit) {
            fast.Refill();
            for (uint32_t i = 0; i < fastBytesPerRefill && output.out < outLimit; ++i) {
                // Both bytes are read and one is chosen. The compiler branches on the flag bit
                // here; a select by masks was measured slower on factor 4, where the flags are
                // well predicted, and faster only on factor 1.
                uint32_t b = static_cast<uint32_t>(fast.bits);
                uint32_t width = sets.indexWidth[previous];
                uint32_t hasSet = width != 0 ? 1u : 0u;
                uint32_t plain = (b & hasSet) != 0 || hasSet == 0 ? 1u : 0u;
                uint32_t plainByte = (b >> hasSet) & 0xFF;
                uint32_t follower = sets.followers[previous][(b >> 1) & ((1u << width) - 1)];
                uint32_t x = plain != 0 ? plainByte : follower;
                fast.Skip(plain != 0 ? 8 + hasSet : 1 + width);
                previous = x;
                ExpandReducedByte(machine, put, x, lengthMask, distanceShift);
            }
        }
        if (output.out < outLimit) {
            break;  // the input it may take is taken
        }
        output.EndElement();
    }
    fast.Leave(bits);
    cursor.output = output;
    expansion = machine;
    last = static_cast<uint8_t>(previous);
}

}  // namespace

bool AllocUnreduceTables() {
    UnreduceTables& tables = unreduceTables;
    if (ReserveArena(tables.reservedBlock, followerBlockSize) != 0) {
        return false;
    }
    tables.followerSets = {};
    window.windowSize = 4096;
    return ReserveArena(window.reservedBlock, window.windowSize) == 0;
}

void FreeUnreduceTables() {
    FreeBlock(unreduceTables.reservedBlock);
    FreeBlock(window.reservedBlock);
}

void Unreduce() {
    FollowerSets& sets = unreduceTables.followerSets;
    // Sets are sent from byte 255 down to 0; a count is 6 bits, its followers 8 bits each.
    // Data that end among them end the entry before a byte is written.
    for (int s = 255; s >= 0; --s) {
        int16_t n = ReadBits(6);
        if (n < 0) {
            return;
        }
        size_t set = static_cast<size_t>(s);
        for (int16_t i = 0; i < n; ++i) {
            int16_t follower = ReadBits(8);
            if (follower < 0) {
                return;
            }
            // Counts above 32 (corrupt data) still use up their bytes; only the first 32 fit
            // the set.
            if (i < followerSetCapacity) {
                sets.followers[set][static_cast<uint16_t>(i)] = static_cast<uint8_t>(follower);
            }
        }
        uint16_t count = static_cast<uint16_t>(n < followerSetCapacity ? n : followerSetCapacity);
        sets.indexWidth[set] = count == 0 ? uint8_t{0} : FollowerIndexWidth(count);
    }
    ResetWindow();
    uint8_t compressionFactor = static_cast<uint8_t>(currentEntry.method - 1);
    const uint32_t lengthMask = lengthMasks[compressionFactor];
    const uint32_t distanceShift = 8u - compressionFactor;
    // Sizes are unsigned 32-bit: an entry of 2 GiB or more is decoded, not ended at once.
    const auto size = static_cast<uint32_t>(currentEntry.uncompressedSize);
    const bool fast = decoderPaths.fast;
    constexpr std::array runFastOfFactor = {RunFastBytes<1>, RunFastBytes<2>, RunFastBytes<3>,
                                            RunFastBytes<4>};
    const auto runFast = runFastOfFactor[compressionFactor - 1];
    // The byte that enters the machine, not the bytes it writes, selects the next set.
    uint8_t last = 0;
    BitCursor bits = BitCursor::Load();
    ReducedExpansion expansion{};  // no DLE sequence open as the bytes begin
    WindowCursor output = WindowCursor::Load();
    // The entry ends with the data: no byte is written that they did not produce.
    while (static_cast<uint32_t>(output.Count()) < size) {
        if (fast) {
            runFast(bits, output, expansion, last, size);
            if (static_cast<uint32_t>(output.Count()) >= size) {
                break;
            }
        }
        int16_t x = ReadReducedByte(bits, sets, last);
        if (x < 0) {
            break;
        }
        last = static_cast<uint8_t>(x);
        ExpandReducedByte(expansion, output, last, lengthMask, distanceShift);
        output.EndElement();
    }
    output.Store();
    bits.Store();
}
