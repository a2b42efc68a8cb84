// The Unreduce tables, the DLE machine and the decoder.
#include "extractor/unreduce.h"

#include <cstring>

#include "extractor/archive_reader.h"
#include "extractor/bit_stream.h"
#include "extractor/window.h"

UnreduceTables unreduceTables;

namespace {

// The DLE machine: state 0 plain bytes, 1 after a DLE, 2 waiting for the extra length byte,
// 3 waiting for the low byte of the distance.
struct ReducedExpansion {
    uint8_t expandState = 0;   // 0..3; 0 as an entry's bytes begin
    uint8_t matchByte = 0;     // the byte after the DLE; its high bits are the distance's
    uint16_t matchLength = 0;  // the copy has matchLength + 3 bytes
};

constexpr uint16_t followerBlockSize = 256 * 2 + 256 * followerSetCapacity;
static_assert(followerBlockSize == 8704);

// The low bits of the byte after a DLE that carry the length, by compression factor 1..4;
// the bits above them are the high bits of the distance.
constexpr std::array<uint8_t, 5> lengthMasks = {0, 0x7F, 0x3F, 0x1F, 0x0F};

// The next byte of the DLE machine's input: plain 8 bits when the set of `last` is empty or
// the flag bit is 1, else an index into it; -1 once the data end before the byte is whole.
// `indexWidths[s]` is the index width of set s, 0 for an empty set: one load, where count
// and width would be two on the chain from each byte to the next.
inline int16_t ReadReducedByte(BitCursor& bits, const FollowerSets& sets,
                               const std::array<uint8_t, 256>& indexWidths, uint8_t last) {
    uint8_t width = indexWidths[last];
    // A flag that cannot be read reads as 1; the byte after it then cannot be read either.
    bool plain = width == 0 || bits.ReadOne() != 0;
    // One read of either width, and a choice without a branch: the flag bit is as good as
    // random, so a branch on it would be mispredicted half the time.
    int16_t value = bits.ReadShort(plain ? uint8_t{8} : width);
    // An index at or past the followers read (a count that is not a power of two) finds a
    // cleared place of the set, so it yields 0.
    uint8_t follower =
        sets.followers[followerSetCapacity * last + (value & (followerSetCapacity - 1))];
    return value < 0 ? int16_t{-1} : (plain ? value : int16_t{follower});
}

// `expansion` is the machine's state, held in locals by the caller.
inline void ExpandReducedByte(ReducedExpansion& expansion, WindowCursor& output, uint8_t x,
                              uint8_t compressionFactor) {
    uint8_t lengthMask = lengthMasks[compressionFactor];
    switch (expansion.expandState) {
        case 0:
            if (x == reducedDle) {
                expansion.expandState = 1;
            } else {
                output.Put(x);
            }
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
            expansion.matchLength = static_cast<uint16_t>(expansion.matchLength + x);
            expansion.expandState = 3;
            break;
        default: {
            // 1..4096 back; the whole copy is written even past uncompressedSize.
            uint16_t distance = static_cast<uint16_t>(
                (expansion.matchByte >> (8 - compressionFactor)) * 256 + x + 1);
            output.Copy(distance, expansion.matchLength + 3u);
            expansion.expandState = 0;
            break;
        }
    }
}

// The followers and index width of each set in one place, for the fast path: both are on the
// chain from one byte to the next.
struct FastSet {
    uint8_t width = 0;  // the index width, 0 for an empty set
    std::array<uint8_t, followerSetCapacity> followers{};
};
std::array<FastSet, 256> fastSets;

// Bytes on the fast path while it may run, from the exact state and back to it, the DLE
// machine's state held in `expansion`; no byte is ever left half read. One instance per
// compression factor, so that its mask and shift are constants.
template <uint8_t compressionFactor>
void RunFastBytes(BitCursor& bits, WindowCursor& window, ReducedExpansion& expansion, uint8_t& last,
                  uint32_t size) {
    const uint8_t* limit = FastBits::Limit();
    const ArchiveReader& reader = archiveReader;
    if (limit - (reader.inputBuffer + reader.inputPos - 1) < 24 || bits.count == 0) {
        return;
    }
    const uint8_t* stop = limit - 16;
    constexpr uint32_t lengthMask = lengthMasks[compressionFactor];
    constexpr uint32_t distanceShift = 8u - compressionFactor;
    FastBits fast = FastBits::Enter(bits);
    OutputCursor output = window.output;
    uint32_t state = expansion.expandState;
    uint32_t matchByte = expansion.matchByte;
    uint32_t matchLength = expansion.matchLength;
    uint32_t previous = last;
    for (;;) {
        // One compare a byte for both ends: the block that fills and uncompressedSize.
        int64_t toSize = int64_t{size} - static_cast<uint32_t>(output.Count());
        if (toSize <= 0) {
            break;
        }
        uint8_t* end = output.out + (toSize < outputBlockSize ? toSize : int64_t{outputBlockSize});
        uint8_t* outLimit = end < output.blockEnd ? end : output.blockEnd;
        while (fast.next <= stop && output.out < outLimit) {
            fast.Refill();
            // Up to six bytes of at most 9 bits from one refill of 56 or more.
            for (int i = 0; i < 6 && output.out < outLimit; ++i) {
                // Both bytes are read and one is chosen. The compiler branches on the flag bit
                // here; a select by masks was measured slower on factor 4, where the flags are
                // well predicted, and faster only on factor 1.
                const FastSet& set = fastSets[previous];
                uint32_t b = static_cast<uint32_t>(fast.bits);
                uint32_t width = set.width;
                uint32_t hasSet = width != 0 ? 1u : 0u;
                uint32_t plain = (b & hasSet) != 0 || hasSet == 0 ? 1u : 0u;
                uint32_t plainByte = (b >> hasSet) & 0xFF;
                uint32_t follower = set.followers[(b >> 1) & ((1u << width) - 1)];
                uint32_t x = plain != 0 ? plainByte : follower;
                fast.Skip(plain != 0 ? 8 + hasSet : 1 + width);
                previous = x;
                if (state == 0 && x != reducedDle) [[likely]] {
                    *output.out++ = static_cast<uint8_t>(x);
                    continue;
                }
                switch (state) {
                    case 0:
                        state = 1;
                        break;
                    case 1:
                        if (x == 0) {
                            *output.out++ = reducedDle;
                            state = 0;
                        } else {
                            matchByte = x;
                            matchLength = x & lengthMask;
                            state = matchLength == lengthMask ? 2 : 3;
                        }
                        break;
                    case 2:
                        matchLength += x;
                        state = 3;
                        break;
                    default: {
                        uint32_t distance = (matchByte >> distanceShift) * 256 + x + 1;
                        CopyFromHistory(output.out, distance, matchLength + 3);
                        output.out += matchLength + 3;
                        state = 0;
                        break;
                    }
                }
            }
        }
        if (output.out < outLimit) {
            break;  // the input it may take is taken
        }
        output.EndElement();
    }
    fast.Leave(bits);
    window.output = output;
    expansion.expandState = static_cast<uint8_t>(state);
    expansion.matchByte = static_cast<uint8_t>(matchByte);
    expansion.matchLength = static_cast<uint16_t>(matchLength);
    last = static_cast<uint8_t>(previous);
}

}  // namespace

bool AllocUnreduceTables() {
    UnreduceTables& tables = unreduceTables;
    if (AllocBlock(tables.followerBlock, followerBlockSize) != 0) {
        return false;
    }
    std::memset(tables.followerBlock, 0, followerBlockSize);
    tables.followerSets.followerCount = reinterpret_cast<uint16_t*>(tables.followerBlock);
    tables.followerSets.followers = tables.followerBlock + 256 * 2;
    window.windowSize = 4096;
    return AllocBlock(window.window, window.windowSize) == 0;
}

void FreeUnreduceTables() {
    FreeBlock(unreduceTables.followerBlock);
    unreduceTables = {};
    FreeBlock(window.window);
}

void Unreduce() {
    const FollowerSets& sets = unreduceTables.followerSets;
    // Sets are sent from byte 255 down to 0; a count is 6 bits, its followers 8 bits each.
    // Data that end among them end the entry before a byte is written.
    for (int s = 255; s >= 0; --s) {
        int16_t n = ReadBits(6);
        if (n < 0) {
            return;
        }
        uint16_t offset = static_cast<uint16_t>(followerSetCapacity * s);
        for (int16_t i = 0; i < n; ++i) {
            int16_t follower = ReadBits(8);
            if (follower < 0) {
                return;
            }
            // Counts above 32 (corrupt data) still use up their bytes; only the first 32 fit
            // the set.
            if (i < followerSetCapacity) {
                sets.followers[offset + i] = static_cast<uint8_t>(follower);
            }
        }
        sets.followerCount[s] =
            static_cast<uint16_t>(n < followerSetCapacity ? n : followerSetCapacity);
    }
    ResetWindow();
    uint8_t compressionFactor = static_cast<uint8_t>(currentEntry.method - 1);
    // Sizes are unsigned 32-bit: an entry of 2 GiB or more is decoded, not ended at once.
    const auto size = static_cast<uint32_t>(currentEntry.uncompressedSize);
    // The byte that enters the machine, not the bytes it writes, selects the next set.
    std::array<uint8_t, 256> indexWidths{};
    for (size_t set = 0; set < indexWidths.size(); ++set) {
        uint16_t count = sets.followerCount[set];
        indexWidths[set] = count == 0 ? uint8_t{0} : FollowerIndexWidth(count);
    }
    const bool fast = decoderPaths.fast;
    if (fast) {
        for (size_t set = 0; set < fastSets.size(); ++set) {
            fastSets[set].width = indexWidths[set];
            std::memcpy(fastSets[set].followers.data(), sets.followers + followerSetCapacity * set,
                        followerSetCapacity);
        }
    }
    constexpr std::array runFastOfFactor = {RunFastBytes<1>, RunFastBytes<2>, RunFastBytes<3>,
                                            RunFastBytes<4>};
    const auto runFast = runFastOfFactor[compressionFactor - 1];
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
        int16_t x = ReadReducedByte(bits, sets, indexWidths, last);
        if (x < 0) {
            break;
        }
        last = static_cast<uint8_t>(x);
        ExpandReducedByte(expansion, output, last, compressionFactor);
        output.EndElement();
    }
    output.Store();
    bits.Store();
}
