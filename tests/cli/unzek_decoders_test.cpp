// unzek on reduced and imploded entries as a user runs it: the decoders' fatal stops, and
// imploded entries of the first writers, whose shortest copy follows the dictionary size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;
const std::string unzekBanner =
    "\r\nUNZEK  extracts ZIP archives: stored, shrunk, reduced, imploded\r\n"
    "Version 1.0 of 2026-12-22\r\n\r\n";

constexpr uint16_t flag8k = 0x0002;
constexpr uint16_t flagLiteralTree = 0x0004;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08Xh", value);
    return text;
}

EntrySpec Imploded(const std::string& name, uint16_t flags, const std::string& data,
                   const std::string& content) {
    EntrySpec spec;
    spec.name = name;
    spec.method = 6;
    spec.flags = flags;
    spec.data = data;
    spec.uncompressedSize = static_cast<uint32_t>(content.size());
    spec.crc32 = Crc32Of(content);
    return spec;
}

void PutCode(BitWriter& bits, uint32_t code, unsigned bitLength) {
    for (unsigned p = bitLength; p-- > 0;) {
        bits.Put((code >> p) & 1u, 1);  // most significant bit first
    }
}

// "abc" and a copy of the shortest length from 3 back, over trees in which every symbol has
// a code of the full width (s gets 63 - s of 6 bits, literals 255 - s of 8 bits): "abcab" or
// "abcabc" by the rule.
std::string AbcAndShortestCopy(uint16_t flags) {
    bool literalTree = (flags & flagLiteralTree) != 0;
    BitWriter bits;
    if (literalTree) {
        bits.Put(15, 8);  // 16 bytes: 256 literals of 8 bits
        for (int i = 0; i < 16; ++i) {
            bits.Put(0xF7, 8);
        }
    }
    for (int tree = 0; tree < 2; ++tree) {
        bits.Put(3, 8);  // 4 bytes: 64 symbols of 6 bits
        for (int i = 0; i < 4; ++i) {
            bits.Put(0xF5, 8);
        }
    }
    for (char c : std::string("abc")) {
        bits.Put(1, 1);  // a literal
        if (literalTree) {
            PutCode(bits, 255u - static_cast<uint8_t>(c), 8);
        } else {
            bits.Put(static_cast<uint8_t>(c), 8);
        }
    }
    bits.Put(0, 1);                              // a copy
    bits.Put(2, (flags & flag8k) != 0 ? 7 : 6);  // distance 3: low bits 2
    PutCode(bits, 63, 6);                        // high bits 0
    PutCode(bits, 63, 6);                        // length symbol 0
    return bits.Bytes();
}

}  // namespace

TEST(UnzekCommandLine, AmbiguousTreeStopsWithExitCode128) {
    TempDir dir;
    // One description byte: three symbols of bit length 1.
    dir.Write("ARC.ZEK", ArchiveBuilder()
                             .Entry(Imploded("A.TXT", 0, std::string("\x00\x20", 2), "0123456789"))
                             .Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner +
                              "Extracting: A.TXT ... 50%\r\n"
                              "\r\n"
                              "Ambiguous Shannon-Fano decode tree encountered!\r\n"
                              "Returning to DOS\r\n"
                              "\r\n");
    EXPECT_EQ(run.exitCode, 128);
}

TEST(UnzekCommandLine, BadCodeStopsWithExitCode128) {
    TempDir dir;
    // Length and distance trees of one symbol each, code 00; then a copy whose distance
    // code begins with a 1 bit (bit 7 of the last byte, after the flag and 6 low bits).
    dir.Write("ARC.ZEK",
              ArchiveBuilder()
                  .Entry(Imploded("A.TXT", 0, std::string("\x00\x01\x00\x01\x80", 5), "0123456789"))
                  .Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner +
                              "Extracting: A.TXT ... 80%\r\n"
                              "\r\n"
                              "Bad Shannon-Fano code encountered in file!\r\n"
                              "Returning to DOS\r\n"
                              "\r\n");
    EXPECT_EQ(run.exitCode, 128);
}

TEST(UnzekCommandLine, ImplodedEntriesOfEitherMinimumMatchRuleExtract) {
    struct Case {
        const char* what;
        uint16_t flags;
        std::string content;
    };
    const Case cases[] = {
        {"8K, two trees, old rule (shortest copy 3)", flag8k, "abcabc"},
        {"8K, two trees, later rule (shortest copy 2)", flag8k, "abcab"},
        {"4K, three trees, old rule (shortest copy 2)", flagLiteralTree, "abcab"},
        {"4K, three trees, later rule (shortest copy 3)", flagLiteralTree, "abcabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("ARC.ZEK",
                  ArchiveBuilder()
                      .Entry(Imploded("A.TXT", c.flags, AbcAndShortestCopy(c.flags), c.content))
                      .Stored("B.TXT", "next")
                      .Bytes());
        RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
        EXPECT_EQ(run.output,
                  unzekBanner + "Extracting: A.TXT ... done\r\nExtracting: B.TXT ... done\r\n");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(dir.Read("A.TXT"), c.content);
        EXPECT_EQ(dir.Read("B.TXT"), "next");
    }
}

TEST(UnzekCommandLine, ImplodedEntryMatchingNeitherRuleKeepsTheLaterRulesBytes) {
    TempDir dir;
    // 16 compressed bytes. The later rule makes "abcab"; one filler 0 bit then begins a copy
    // whose fields the data cannot give, so the entry ends there, one byte short.
    const std::string laterRule("abcab");
    dir.Write("ARC.ZEK", ArchiveBuilder()
                             .Entry(Imploded("A.TXT", flag8k, AbcAndShortestCopy(flag8k), "abcabd"))
                             .Stored("B.TXT", "next")
                             .Bytes());
    RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
    EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ... 94%\r\n" +
                              "WARNING: File A.TXT fails CRC check!\r\n" +
                              "   Stored CRC = " + Hex(Crc32Of("abcabd")) +
                              "   Calculated CRC = " + Hex(Crc32Of(laterRule)) + "\r\n" +
                              " done\r\n" + "Extracting: B.TXT ... done\r\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "unzek: A.TXT: not intact: its data end after 5 of its 6 bytes\n");
    EXPECT_EQ(dir.Read("A.TXT"), laterRule);
    EXPECT_EQ(dir.Read("B.TXT"), "next");
}
