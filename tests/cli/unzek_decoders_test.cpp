// unzek's decoders as a user meets them: their fatal stops, and imploded entries of the first
// implode writers, whose shortest copy follows the dictionary size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/implode_stream.h"
#include "support/program_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;

EntrySpec Imploded(const std::string& name, uint16_t flags, const std::string& data,
                   const std::string& content) {
    return EntryOf(name, 6, flags, data, content);
}

std::string CrcWarning(const std::string& stored, const std::string& calculated) {
    return "WARNING: File A.TXT fails CRC check!\r\n   Stored CRC = " + CrcText(Crc32Of(stored)) +
           "   Calculated CRC = " + CrcText(Crc32Of(calculated)) + "\r\n";
}

std::string Shrunk(const std::vector<std::pair<uint32_t, unsigned>>& codes) {
    BitWriter bits;
    for (const auto& [value, width] : codes) {
        bits.Put(value, width);
    }
    return bits.Bytes();
}

const std::string badCodeStop =
    "\r\nBad Shannon-Fano code encountered in file!\r\nReturning to DOS\r\n\r\n";

}  // namespace

// Invalid data stop the program with the decoder's message; the percentage of the last
// byte read stands on the line the stop breaks.
TEST(UnzekCommandLine, InvalidDataStopWithExitCode128) {
    struct StopCase {
        const char* what;
        uint16_t method, flags;
        std::string data;
        std::string console;  // after "Extracting: A.TXT ..."
    };
    const StopCase cases[] = {
        {"an imploded tree of three symbols of bit length 1", 6, 0, std::string("\x00\x20", 2),
         " 50%\r\n\r\nAmbiguous Shannon-Fano decode tree encountered!\r\n"
         "Returning to DOS\r\n\r\n"},
        // Length and distance trees of one symbol each, code 00; then a copy whose distance
        // code begins with a 1 bit (bit 7 of the last byte, after the flag and 6 low bits).
        {"an imploded code that the tree does not have", 6, 0,
         std::string("\x00\x01\x00\x01\x80", 5), " 80%\r\n" + badCodeStop},
        // The first code 257 is taken raw; the next code added is 257 below itself.
        {"a shrunk cycle of parent links", 1, 0, Shrunk({{257, 9}, {65, 9}, {257, 9}}),
         " 75%\r\nStack Overflow (8192)!\r\n"},
        // The first code 300 becomes the parent of 257; 300 itself was never defined.
        {"a shrunk walk that meets a free code", 1, 0, Shrunk({{300, 9}, {65, 9}, {257, 9}}),
         " 75%\r\nInvalid code encountered!\r\nReturning to DOS\r\n\r\n"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        EntrySpec spec = Imploded("A.TXT", c.flags, c.data, "0123456789");
        spec.method = c.method;
        dir.Write("ARC.ZEK", ArchiveBuilder().Entry(spec).Stored("B.TXT", "b").Bytes());
        RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
        EXPECT_EQ(run.output, unzekBanner + "Extracting: A.TXT ..." + c.console);
        EXPECT_EQ(run.exitCode, 128);
        EXPECT_FALSE(dir.Exists("B.TXT"));
    }
}

// Nothing in an entry says which rule wrote it. Where flag bits 1 and 2 differ, a reading
// with the later rule that fails its CRC check or meets a bad code is followed by one with
// the old rule, from the entry's first compressed byte (an entry stands before it); when that
// fails too, the later rule's bytes, CRC warning or bad-code stop stand. The walk then goes
// on behind the entry.
TEST(UnzekCommandLine, ImplodedEntriesAreReadWithEitherRuleForTheShortestCopy) {
    struct Case {
        const char* what;
        uint16_t flags;
        std::string data;
        std::string content;  // what the entry's CRC-32 and size are taken from
        std::string console;  // of A.TXT, after "Extracting: A.TXT ..."
        std::string written;  // A.TXT afterwards
        std::string errors;
        int exitCode;
    };
    const std::string neitherShort =
        "unzek: A.TXT: not intact: its data end after 5 of its 6 bytes\n";
    BitWriter oldReadingMeetsABadCode;
    {
        // The old rule's shorter copies need one element more than the data hold: its
        // literal, read past the end, is no literal, and the later rule's bytes stand.
        PutDescription(oldReadingMeetsABadCode, {0x01});  // one literal, 0, with the code 00
        PutFlat64(oldReadingMeetsABadCode);
        PutFlat64(oldReadingMeetsABadCode);
        for (int i = 0; i < 7; ++i) {
            oldReadingMeetsABadCode.Put(1, 1);
            PutCode(oldReadingMeetsABadCode, 0, 2);
        }
        PutCopy(oldReadingMeetsABadCode, 1, 0, false);  // 40 bits of elements: no filler
    }
    const Case cases[] = {
        {"8K, two trees, old rule (shortest copy 3)", flag8k, AbcAndShortestCopy(flag8k), "abcabc",
         " done\r\n", "abcabc", "", 0},
        {"8K, two trees, later rule (shortest copy 2)", flag8k, AbcAndShortestCopy(flag8k), "abcab",
         " done\r\n", "abcab", "", 0},
        {"4K, three trees, old rule (shortest copy 2)", flagLiteralTree,
         AbcAndShortestCopy(flagLiteralTree), "abcab", " done\r\n", "abcab", "", 0},
        {"4K, three trees, later rule (shortest copy 3)", flagLiteralTree,
         AbcAndShortestCopy(flagLiteralTree), "abcabc", " done\r\n", "abcabc", "", 0},
        {"8K, two trees, matching neither: the later rule's bytes, one short", flag8k,
         AbcAndShortestCopy(flag8k), "abcabd",
         " 94%\r\n" + CrcWarning("abcabd", "abcab") + " done\r\n", "abcab", neitherShort, 1},
        {"4K, three trees, matching neither", flagLiteralTree, AbcAndShortestCopy(flagLiteralTree),
         "abcaz", " 91%\r\n" + CrcWarning("abcaz", "abcabc") + " done\r\n", "abcabc", "", 1},
        {"flags that agree are read once", flag8k | flagLiteralTree,
         AbcAndShortestCopy(flag8k | flagLiteralTree), "abcab",
         " 91%\r\n" + CrcWarning("abcab", "abcabc") + " done\r\n", "abcabc", "", 1},
        {"matching neither; the old reading meets a bad code", flagLiteralTree,
         oldReadingMeetsABadCode.Bytes(), std::string(10, 'x'),
         " 94%\r\n" +
             CrcWarning(std::string(10, 'x'), std::string(7, '\0') + std::string(3, '\0')) +
             " done\r\n",
         std::string(10, '\0'), "", 1},
        {"the later rule reads on into a bad code; the old rule is right", flag8k,
         AbcabcOfTheFirstWriters({{0, 1}, {0, 7}, {1, 1}}), "abcabc", " done\r\n", "abcabc", "", 0},
        {"a bad code that either rule meets stops where the later rule meets it", flag8k,
         // Trees of one symbol each, code 00; a copy: flag 0, 7 low bits 0, and a distance
         // code that begins with 1.
         std::string("\x00\x01\x00\x01\x00\x01", 6), "0123456789", " 83%\r\n" + badCodeStop, "", "",
         128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("ARC.ZEK", ArchiveBuilder()
                                 .Stored("FIRST.TXT", std::string(100, 'f'))
                                 .Entry(Imploded("A.TXT", c.flags, c.data, c.content))
                                 .Stored("B.TXT", "next")
                                 .Bytes());
        RunResult run = RunProgram(unzekPath, {"ARC.ZEK"}, "", dir.Path());
        std::string after = c.exitCode == 128 ? "" : "Extracting: B.TXT ... done\r\n";
        EXPECT_EQ(run.output, unzekBanner + "Extracting: FIRST.TXT ... done\r\n" +
                                  "Extracting: A.TXT ..." + c.console + after);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(dir.Read("A.TXT"), c.written);
        EXPECT_EQ(dir.Exists("B.TXT"), c.exitCode != 128);
    }
}
