// The Voravi code stream of a table of generated inputs that reach every path of the
// compressor (width steps, partial clears, root lists of all 256 bytes with duplicates after
// a clear, long chains): unzek's Unshrink gives every stream back as its input, and the
// SHA-256 of each stream holds it to the bit, whether it is made byte by byte through
// VoraviByte, in runs of any length through VoraviBytes, or by the archive writer's feed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "creator_fixture.h"
#include "support/archive_builder.h"
#include "support/run_program.h"
#include "support/sha256.h"

namespace {

// Words, spaces, punctuation and line ends drawn by a linear congruential sequence: text
// whose dictionary fills and clears many times.
std::string WordText(size_t count, uint32_t seed) {
    static const char* const words[] = {
        "the",         "of",        "and",       "to",      "in",       "is",       "that",
        "for",         "it",        "as",        "with",    "was",      "on",       "be",
        "by",          "this",      "are",       "or",      "from",     "at",       "which",
        "an",          "not",       "have",      "file",    "archive",  "entry",    "header",
        "code",        "byte",      "table",     "string",  "return",   "static",   "const",
        "struct",      "int",       "void",      "#define", "#include", "{",        "}",
        "(",           ");",        "/*",        "*/",      "0x1F",     "NULL",     "dictionary",
        "compression", "directory", "extract",   "program", "version",  "manual",   "Linux",
        "DOS",         "GNU",       "Copyright", "License", "Free",     "Software",
    };
    constexpr uint32_t wordCount = sizeof(words) / sizeof(words[0]);
    std::string text;
    text.reserve(count + 16);
    while (text.size() < count) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = seed >> 8;
        text += words[r % wordCount];
        switch ((r >> 12) % 16) {
            case 0:
                text += ".\n";
                break;
            case 1:
                text += ", ";
                break;
            case 2:
                text += "\n    ";
                break;
            default:
                text += ' ';
                break;
        }
    }
    text.resize(count);
    return text;
}

// Every ordered pair of byte values, `rounds` times: every root gets 256 children.
std::string AllPairs(size_t rounds) {
    std::string bytes;
    for (size_t round = 0; round < rounds; ++round) {
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t b = 0; b < 256; ++b) {
                bytes.push_back(static_cast<char>(a));
                bytes.push_back(static_cast<char>((b + round) % 256));
            }
        }
    }
    return bytes;
}

// Mostly small values, now and then any byte: a binary file's skew.
std::string SkewedBytes(size_t count, uint32_t seed) {
    std::string bytes;
    bytes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = seed >> 8;
        uint32_t value = (r & 7u) == 0 ? (r >> 3) & 0xFFu : ((r >> 3) & (r >> 9) & 0x1Fu);
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

struct DigestCase {
    std::string name;
    std::string input;
    std::string sha256;  // of the code stream
};

std::vector<DigestCase> DigestCases() {
    return {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"one byte", "A", "e61c21ca716b3b1aefb7d1198f83679c4ca4d596e5792275dd6203b49216237d"},
        {"short text", "TOBEORNOTTOBEORTOBEORNOT#",
         "2fee2d8fb0b42c9e319b9cf1976f58f668f83bf4fe9cca397fea282230d61d86"},
        {"400 KB of words", WordText(400000, 1),
         "3d33d0c7a0e962c288c804489871ea5804322e25c2d0d9a5f0f2bc1e5291bc35"},
        {"varied bytes", VariedBytes(150000, 9),
         "6f37ab5bf15f1ad83ef965a96e9dffc3c601284fea2aa550485c5728451caba6"},
        {"a run of zeros, then words", std::string(200000, '\0') + WordText(200000, 2),
         "feeaebd7dd144f62f6bdc1f56da7995777a544df5a510f7370387dd2e2b24640"},
        {"every pair of bytes, four rounds", AllPairs(4),
         "2428184d0eb5fcbe1f413f110cb11745584de073860a92f8ae0e8ffc5e696f30"},
        {"skewed binary", SkewedBytes(300000, 5),
         "d6ebaf50ae280f61a86a442a8962fcb763e7f4c489af8131fd35e58860f8029b"},
        {"a chain of about 2400 levels, then words",
         std::string(3000000, 'x') + WordText(150000, 3),
         "b0ae92a925827b9dfa51e466398ed66f8525c9a2a216ae050b97eba6d6439d98"},
        {"words, pairs and varied bytes in turn",
         WordText(60000, 4) + AllPairs(1) + VariedBytes(40000, 6) + WordText(60000, 7) +
             SkewedBytes(50000, 8),
         "fe917afae992fc93c7059ae8b8a4705f20694e37c1e78b6f910f4f47c61fe450"},
    };
}

}  // namespace

class VoraviStreamTest : public CreatorTest {
protected:
    // The stream as the archive writer makes it from a file: the archive after the entry's
    // provisional header and name.
    std::string FeedStream(const std::string& content) {
        StartArchive();
        dir.Write("IN.DAT", content);
        FileNode node;
        node.nameLength = 6;
        std::string name = "IN.DAT";
        std::copy(name.begin(), name.end(), node.nameChars.begin());
        node.fileSize = static_cast<int32_t>(content.size());
        EXPECT_TRUE(OpenInputFile(name));
        ResetDictionary();
        WriteLocalHeader(node);
        FeedInputFile();
        CloseInputFile();
        return ArchiveBytes().substr(30 + name.size());
    }
    // The stream through VoraviBytes in runs of sizes drawn from seed, empty runs included.
    std::string CompressInRuns(const std::string& data, uint32_t seed) {
        BeginStream();
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> small(0, 40);
        std::uniform_int_distribution<size_t> large(0, 30000);
        size_t at = 0;
        while (at < data.size()) {
            size_t run =
                std::min(data.size() - at, random() % 4 == 0 ? large(random) : small(random));
            VoraviBytes(reinterpret_cast<const uint8_t*>(data.data()) + at, run);
            at += run;
        }
        return EndStream();
    }
};

// Every stream, each an entry of one archive with the input's size and CRC-32, extracted by
// the built unzek: its exit code 0 says that every CRC-32 matched, and the files are compared.
TEST_F(VoraviStreamTest, UnzekGivesEveryStreamBackAsItsInput) {
    std::vector<DigestCase> cases = DigestCases();
    ArchiveBuilder archive;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string& input = cases[i].input;
        EntrySpec entry;
        entry.name = "CASE" + std::to_string(i) + ".DAT";
        entry.method = 1;
        entry.data = Compress(input);
        entry.uncompressedSize = static_cast<uint32_t>(input.size());
        entry.crc32 = Crc32Of(input);
        archive.Entry(entry);
    }
    TempDir out;
    out.Write("ARC.ZEK", archive.Bytes());
    RunResult run = RunProgram(UNZEK_PATH, {"ARC.ZEK"}, "", out.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::string decoded = out.Read("CASE" + std::to_string(i) + ".DAT");
        EXPECT_EQ(decoded.size(), cases[i].input.size());
        EXPECT_TRUE(decoded == cases[i].input) << "the decoded bytes differ from the input";
    }
}

TEST_F(VoraviStreamTest, StreamDigestsStayTheSame) {
    uint32_t seed = 1;
    for (const DigestCase& c : DigestCases()) {
        SCOPED_TRACE(c.name);
        std::string stream = Compress(c.input);
        EXPECT_EQ(Sha256Hex(stream), c.sha256)
            << "through VoraviByte, " << stream.size() << " bytes";
        std::string fed = FeedStream(c.input);
        EXPECT_EQ(Sha256Hex(fed), c.sha256) << "through the archive writer";
        std::string runs = CompressInRuns(c.input, seed++);
        EXPECT_EQ(Sha256Hex(runs), c.sha256) << "through VoraviBytes in runs of random sizes";
    }
}
