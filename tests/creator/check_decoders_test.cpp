// The check's own decoders of shrunk and imploded data, on hand-made streams, on streams of
// zekpak's compressor, and on data that are not what zekpak writes: each gives back the
// bytes, or says why not, and never reads or writes outside its data and its ring.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "creator/check/check_stream.h"
#include "creator/check/check_unimplode.h"
#include "creator/check/check_unshrink.h"
#include "creator_fixture.h"
#include "shared/crc32.h"
#include "support/archive_builder.h"
#include "support/implode_stream.h"
#include "support/prose.h"

namespace {

struct Decoded {
    bool passed = false;
    std::string why;
    uint64_t count = 0;
    uint32_t crc = 0;
};

class CheckDecodersTest : public CreatorTest {
protected:
    // The stream as the data of an entry at offset 7 of a file, read back and decoded.
    Decoded Decode(uint16_t method, uint16_t flags, const std::string& stream, uint32_t size) {
        dir.Write("DATA.BIN", "PREFIX:" + stream + ":SUFFIX");
        FileHandle file = 0;
        EXPECT_EQ(OpenFile("DATA.BIN", openReadDenyNone, file), 0);
        StartReadBack(file);
        CheckedBits bits = StartCheckedBits(7, static_cast<uint32_t>(stream.size()));
        StartCheckedOutput();
        Decoded decoded;
        decoded.passed = method == 1 ? CheckShrunkData(bits, size, decoded.why)
                                     : CheckImplodedData(bits, flags, size, decoded.why);
        decoded.count = checkedOutput.count;
        decoded.crc = CheckedCrc();
        CloseFile(file);
        return decoded;
    }

    void ExpectDecodes(uint16_t method, uint16_t flags, const std::string& stream,
                       const std::string& content) {
        Decoded decoded = Decode(method, flags, stream, static_cast<uint32_t>(content.size()));
        EXPECT_TRUE(decoded.passed) << decoded.why;
        EXPECT_EQ(decoded.count, content.size());
        EXPECT_EQ(decoded.crc, Crc32Of(content));
    }
};

std::string Codes(const std::vector<std::pair<uint32_t, unsigned>>& codes) {
    BitWriter bits;
    for (const auto& [value, width] : codes) {
        bits.Put(value, width);
    }
    return bits.Bytes();
}

}  // namespace

TEST_F(CheckDecodersTest, ShrunkDataGiveTheirBytesOrSayWhyNot) {
    struct ShrunkCase {
        const char* what;
        std::string stream;
        std::string content;  // what the data decode to, when they pass
        uint32_t size;
        std::string why;  // empty: they pass
    };
    const ShrunkCase cases[] = {
        {"literals", Codes({{72, 9}, {105, 9}, {13, 9}, {10, 9}}), "Hi\r\n", 4, ""},
        // Each code not defined yet is the previous string and its own first byte.
        {"codes defined by themselves", Codes({{65, 9}, {257, 9}, {258, 9}}), "AAAAAA", 6, ""},
        // 257 = AB, then 256,1: the codes after it are 10 bits wide.
        {"wider codes", Codes({{65, 9}, {66, 9}, {256, 9}, {1, 9}, {67, 10}, {257, 10}}), "ABCAB",
         5, ""},
        // 257 = AB, 258 = BA, 259 = ABC; the clear frees the leaves 258 and 259 but not 257,
        // whose child goes in the same clear; CD then gets 258.
        {"a partial clear",
         Codes(
             {{65, 9}, {66, 9}, {257, 9}, {67, 9}, {256, 9}, {2, 9}, {68, 9}, {258, 9}, {257, 9}}),
         "ABABCDCDAB", 10, ""},
        {"a control code of 3", Codes({{65, 9}, {256, 9}, {3, 9}, {66, 9}}), "", 2,
         "code 256 is followed by 3 in 9 bits"},
        {"a code not defined", Codes({{65, 9}, {300, 9}}), "", 4,
         "code 300 is used before it is defined"},
        {"wider than 13 bits",
         Codes({{65, 9},
                {256, 9},
                {1, 9},
                {256, 10},
                {1, 10},
                {256, 11},
                {1, 11},
                {256, 12},
                {1, 12},
                {256, 13},
                {1, 13}}),
         "", 1, "code 256 is followed by 1 in 13 bits"},
        {"a first code that is no byte", Codes({{257, 9}}), "", 1,
         "the first code, 257, is no byte of the file"},
        {"more bytes than the file", Codes({{72, 9}, {105, 9}, {33, 9}}), "", 2,
         "they decode to more than the file's 2 bytes"},
        // Eight codes fill nine bytes; a tenth has too few bits for a code.
        {"a byte after the last code",
         Codes({{65, 9}, {66, 9}, {67, 9}, {68, 9}, {69, 9}, {70, 9}, {71, 9}, {72, 9}}) +
             std::string(1, '\0'),
         "", 8, "bytes are left after the last code"},
        {"the end inside a control code", Codes({{65, 9}, {256, 9}}), "", 1,
         "they end inside a control code"},
        {"no data for an empty file", "", "", 0, ""},
    };
    for (const ShrunkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded decoded = Decode(1, 0, c.stream, c.size);
        EXPECT_EQ(decoded.passed, c.why.empty());
        EXPECT_EQ(decoded.why, c.why);
        if (c.why.empty()) {
            EXPECT_EQ(decoded.count, c.content.size());
            EXPECT_EQ(decoded.crc, Crc32Of(c.content));
        }
    }
}

// Prose fills the dictionary and clears it again and again; a run makes strings thousands
// of bytes long, longer than a round of the ring.
TEST_F(CheckDecodersTest, ShrunkDataOfTheCompressorDecode) {
    const std::string contents[] = {
        Prose(60000, 7),
        std::string(300000, 'x') + Prose(20000, 8),
        VariedBytes(70000, 9),
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        std::string stream = Compress(content);
        ExpectDecodes(1, 0, stream, content);
    }
}

TEST_F(CheckDecodersTest, ImplodedDataGiveTheirBytesOrSayWhyNot) {
    for (uint16_t flags : {uint16_t{0}, uint16_t{flag8k | flagLiteralTree}}) {
        SCOPED_TRACE(flags);
        bool large = flags != 0;
        BitWriter bits = FlatTrees(flags);
        for (char c : std::string("abc")) {
            PutLiteral(bits, static_cast<uint8_t>(c), large);
        }
        PutCopy(bits, 3, 0, large);        // the shortest copy: 2 or 3 bytes
        PutCopy(bits, 1, 63, large, 255);  // the longest: minMatch + 63 + 255
        std::string shortest = large ? "abc" : "ab";
        std::string content = "abc" + shortest + std::string(large ? 321 : 320, shortest.back());
        ExpectDecodes(6, flags, bits.Bytes(), content);

        Decoded shorter = Decode(6, flags, bits.Bytes(), static_cast<uint32_t>(content.size() - 1));
        EXPECT_FALSE(shorter.passed);
        EXPECT_EQ(shorter.why,
                  "a copy goes past the file's " + std::to_string(content.size() - 1) + " bytes");
        Decoded longer = Decode(6, flags, bits.Bytes(), static_cast<uint32_t>(content.size() + 1));
        EXPECT_FALSE(longer.passed);
        EXPECT_EQ(longer.why, "they end before the file's last byte");

        BitWriter before = FlatTrees(flags);
        PutLiteral(before, 'a', large);
        PutCopy(before, 2, 0, large);
        Decoded back = Decode(6, flags, before.Bytes(), 10);
        EXPECT_FALSE(back.passed);
        EXPECT_EQ(back.why, "a copy reaches back before the first byte");

        Decoded trailing =
            Decode(6, flags, bits.Bytes() + "X", static_cast<uint32_t>(content.size()));
        EXPECT_FALSE(trailing.passed);
        EXPECT_EQ(trailing.why, "bytes are left after the file's last byte");
    }
}

TEST_F(CheckDecodersTest, TreesAreOfEverySymbolAndCompleteOrTheyFail) {
    struct TreeCase {
        const char* what;
        std::vector<uint8_t> description;  // of the length tree; the distance tree is flat
        std::string why;
    };
    const TreeCase cases[] = {
        {"a description of 63 symbols",
         {0xF5, 0xF5, 0xF5, 0xE5},
         "a tree's description has 63 of its 64 symbols"},
        {"of 65 symbols",
         {0xF5, 0xF5, 0xF5, 0xF5, 0x05},
         "a tree's description has more than its 64 symbols"},
        {"codes that collide", {0xF0, 0xF5, 0xF5, 0xE5, 0x05}, "a tree's codes collide"},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter bits;
        PutDescription(bits, c.description);
        PutFlat64(bits);
        Decoded decoded = Decode(6, 0, bits.Bytes(), 1);
        EXPECT_FALSE(decoded.passed);
        EXPECT_EQ(decoded.why, c.why);
    }
    Decoded cut = Decode(6, 0, std::string(1, '\x03'), 1);
    EXPECT_EQ(cut.why, "they end inside a tree's description");
}
