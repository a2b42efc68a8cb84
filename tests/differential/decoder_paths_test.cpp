// The decoders' fast paths against their exact paths, on streams of every method and variant:
// genuine ones (zekpak's shrunk streams; follower sets or trees followed by random bits, which
// reduced and imploded data read like any other), those streams mutated, and random bytes.
// Each stream is decoded as the walk decodes a selected entry, once with the fast paths and
// once on the exact paths alone: the two must agree in the bytes written, the stop, and the
// compressed bytes taken at each percentage. The streams come from a fixed seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "creator_harness.h"
#include "extractor_harness.h"
#include "harness.h"
#include "support/archive_builder.h"
#include "support/implode_stream.h"

namespace {

// The test's own pseudo-random numbers, the same on every run.
struct Random {
    uint32_t seed;
    uint32_t Next() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    uint8_t Byte() { return static_cast<uint8_t>(Next()); }
};

std::string RandomBytes(Random& random, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>(random.Byte()));
    }
    return bytes;
}

// Words of a small vocabulary: their shrunk stream has long strings, widens to 13 bits and,
// when long enough, fills the dictionary and clears it.
std::string Text(Random& random, size_t count) {
    const char* const words[] = {"the ",    "archive ", "of ",    "files ",  "DOS ",   "\r\n",
                                 "shrunk ", "zero ",    "entry ", "window ", "bits ",  "code ",
                                 "1990 ",   "BBS ",     "a ",     "copy ",   "Voravi "};
    std::string text;
    while (text.size() < count) {
        text += words[random.Below(sizeof words / sizeof words[0])];
        if (random.Below(50) == 0) {
            text += RandomBytes(random, 1 + random.Below(8));
        }
    }
    text.resize(count);
    return text;
}

// `stream` with `flips` of its bytes past the first `keep` (its sets or trees) replaced.
std::string Mutated(std::string stream, Random& random, size_t flips, size_t keep) {
    if (stream.size() <= keep) {
        return stream;
    }
    for (size_t i = 0; i < flips; ++i) {
        size_t at = keep + random.Below(static_cast<uint32_t>(stream.size() - keep));
        stream[at] = static_cast<char>(random.Byte());
    }
    return stream;
}

struct Stream {
    std::string what;
    uint16_t method = 0;
    uint16_t flags = 0;
    std::string data;
    int32_t uncompressedSize = 0;
    size_t kept = 0;  // the bytes of sets or trees at the front, which mutations leave alone
};

// Mutations and uncompressedSize variants of each stream, and random bytes of the variant.
void AddVariants(std::vector<Stream>& streams, Stream stream, Random& random) {
    streams.push_back(stream);
    for (size_t flips : {size_t{1}, size_t{8}, size_t{64}}) {
        Stream mutated = stream;
        mutated.what += ", " + std::to_string(flips) + " bytes changed";
        mutated.data = Mutated(stream.data, random, flips, stream.kept);
        streams.push_back(mutated);
    }
    Stream cut = stream;
    cut.what += ", cut to a third";
    cut.data.resize(stream.kept + (stream.data.size() - stream.kept) / 3);
    streams.push_back(cut);
    Stream smaller = stream;
    smaller.what += ", ending at a size below its data's";
    smaller.uncompressedSize = 4099;
    streams.push_back(smaller);
}

std::string VoraviOf(const std::string& bytes) {
    BeginFuzzInput();
    std::string stream = VoraviStream("SHRUNK.ZEK", reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size(), /*inRuns=*/false);
    EndFuzzInput();
    return stream;
}

std::vector<Stream> ShrunkStreams(Random& random) {
    std::vector<Stream> streams;
    for (size_t size : std::vector<size_t>{1, 700, 9000, 70000, 200000}) {
        std::string text = Text(random, size);
        AddVariants(streams,
                    {"shrunk text of " + std::to_string(size), 1, 0, VoraviOf(text),
                     static_cast<int32_t>(size), 0},
                    random);
    }
    AddVariants(streams,
                {"shrunk random bytes", 1, 0, VoraviOf(RandomBytes(random, 30000)), 30000, 0},
                random);
    AddVariants(streams,
                {"a shrunk run of one byte", 1, 0, VoraviOf(std::string(90000, 'x')), 90000, 0},
                random);
    // Widened to 14 bits, which the compressor never does: the byte FFh again and again, so
    // that codes 257 and on end in FFh, then amid them a code past the tables, whose parent
    // link, were it read past the end of its array, would read FFFFh from the codes' last
    // bytes.
    BitWriter wide;
    wide.Put(65, 9);
    for (unsigned width = 9; width < 14; ++width) {
        wide.Put(256, width);
        wide.Put(1, width);
    }
    for (int i = 0; i < 800; ++i) {
        wide.Put(i == 400 ? 8192 + 150 : 255, 14);
    }
    streams.push_back(
        {"shrunk codes of 14 bits, then one past the tables", 1, 0, wide.Bytes(), 0, 0});
    streams.push_back({"random bytes as shrunk data", 1, 0, RandomBytes(random, 20000), 0, 0});
    return streams;
}

// Follower sets of `fill` (0: every set empty, 32: every set full, else random counts up to
// it), DLE among the followers at times, then `bodySize` bytes of which about one in
// `dleEvery` is DLE.
std::string ReducedStream(Random& random, uint32_t fill, size_t bodySize, uint32_t dleEvery,
                          size_t& setBytes) {
    BitWriter bits;
    for (int s = 255; s >= 0; --s) {
        uint32_t count = fill == 32 ? 32 : fill == 0 ? 0 : random.Below(fill + 1);
        bits.Put(count, 6);
        for (uint32_t i = 0; i < count; ++i) {
            bits.Put(random.Below(8) == 0 ? 0x90u : random.Byte(), 8);
        }
    }
    std::string stream = bits.Bytes();
    setBytes = stream.size();
    for (size_t i = 0; i < bodySize; ++i) {
        stream.push_back(static_cast<char>(random.Below(dleEvery) == 0 ? 0x90 : random.Byte()));
    }
    return stream;
}

std::vector<Stream> ReducedStreams(Random& random) {
    std::vector<Stream> streams;
    for (uint16_t method = 2; method <= 5; ++method) {
        std::string name = "reduced with factor " + std::to_string(method - 1);
        struct Shape {
            const char* what;
            uint32_t fill;
            size_t bodySize;
            uint32_t dleEvery;
        };
        const Shape shapes[] = {
            {", empty sets", 0, 40000, 12},
            {", full sets", 32, 40000, 256},
            {", sets of up to 5", 5, 40000, 64},
            {", sets of up to 32", 31, 12000, 32},
        };
        for (const Shape& shape : shapes) {
            size_t setBytes = 0;
            std::string data =
                ReducedStream(random, shape.fill, shape.bodySize, shape.dleEvery, setBytes);
            AddVariants(streams, {name + shape.what, method, 0, data, 1 << 20, setBytes}, random);
        }
        streams.push_back(
            {"random bytes as " + name, method, 0, RandomBytes(random, 20000), 1 << 20, 0});
    }
    return streams;
}

// Tree descriptions: flat; complete with codes of 2 to 10 bits; complete with codes of 1 to
// 16 bits, longer than the fast path's lookups; and one that leaves codes out.
enum class TreeShape { flat, short_codes, long_codes, incomplete };

void PutTree(BitWriter& bits, TreeShape shape, bool literals) {
    switch (shape) {
        case TreeShape::flat:
            literals ? PutFlat256(bits) : PutFlat64(bits);
            return;
        case TreeShape::short_codes:
            // 64 symbols: 2 of 2 bits, 4 of 4, 10 of 6, 16 of 8, 32 of 10; 256 symbols: 16 of
            // 5 bits, 224 of 9 and 16 of 10.
            literals ? PutDescription(bits, {0xF4, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8,
                                             0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF9})
                     : PutDescription(bits, {0x11, 0x33, 0x95, 0xF7, 0xF9, 0xF9});
            return;
        case TreeShape::long_codes:
            // One symbol each of 1 to 11 bits, then 32 of 16 bits.
            PutDescription(bits, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                  0xFF, 0xFF});
            return;
        case TreeShape::incomplete:
            // 63 symbols of 6 bits, or 255 of 8: one code of the width leads nowhere.
            literals ? PutDescription(bits, {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7,
                                             0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xE7})
                     : PutDescription(bits, {0xF5, 0xF5, 0xF5, 0xE5});
            return;
    }
}

std::vector<Stream> ImplodedStreams(Random& random) {
    std::vector<Stream> streams;
    for (uint16_t flags : std::vector<uint16_t>{0, 2, 4, 6}) {
        std::string name = "imploded with flags " + std::to_string(flags);
        bool literalTree = (flags & flagLiteralTree) != 0;
        struct Trees {
            const char* what;
            TreeShape literals, lengths, distances;
        };
        const Trees treeSets[] = {
            {", flat trees", TreeShape::flat, TreeShape::flat, TreeShape::flat},
            {", short codes", TreeShape::short_codes, TreeShape::short_codes,
             TreeShape::short_codes},
            {", long codes", TreeShape::long_codes, TreeShape::short_codes, TreeShape::long_codes},
            {", codes left out", TreeShape::incomplete, TreeShape::flat, TreeShape::incomplete},
        };
        for (const Trees& trees : treeSets) {
            BitWriter bits;
            if (literalTree) {
                PutTree(bits, trees.literals, true);
            }
            PutTree(bits, trees.lengths, false);
            PutTree(bits, trees.distances, false);
            std::string data = bits.Bytes();
            size_t treeBytes = data.size();
            data += RandomBytes(random, 30000);
            AddVariants(streams, {name + trees.what, 6, flags, data, 1 << 20, treeBytes}, random);
        }
        streams.push_back(
            {"random bytes as " + name, 6, flags, RandomBytes(random, 20000), 1 << 20, 0});
    }
    return streams;
}

// Standard output away from the test's own while the programs print their lines there.
class QuietStandardOutput {
public:
    QuietStandardOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStandardOutput() {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

// What differs between the stream's decodings on the fast and on the exact paths, or "".
std::string DifferenceOf(const Stream& stream) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.data.data());
    EntryDecoding fast = DecodeEntry(true, stream.method, stream.flags, stream.uncompressedSize,
                                     data, stream.data.size());
    EntryDecoding exact = DecodeEntry(false, stream.method, stream.flags, stream.uncompressedSize,
                                      data, stream.data.size());
    const char* difference = FastAndExactDiffer(fast, exact);
    return difference == nullptr ? "" : difference;
}

}  // namespace

TEST(DecoderPaths, FastAndExactPathsAgreeOnEveryMethodAndVariant) {
    Random random{20};
    std::vector<Stream> streams = ShrunkStreams(random);
    for (std::vector<Stream> more : {ReducedStreams(random), ImplodedStreams(random)}) {
        streams.insert(streams.end(), more.begin(), more.end());
    }
    std::vector<std::pair<std::string, std::string>> differences;
    {
        QuietStandardOutput quiet;
        for (const Stream& stream : streams) {
            std::string difference = DifferenceOf(stream);
            if (!difference.empty()) {
                differences.emplace_back(stream.what, difference);
            }
        }
    }
    EXPECT_GT(streams.size(), 200u);
    for (const auto& [what, difference] : differences) {
        ADD_FAILURE() << what << ": " << difference;
    }
}
