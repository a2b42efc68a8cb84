// Imploded entries of every kind of content, made by zekpak's writer with each variant and
// parse forced (and as --implode chooses), read back: by unzek's decoder with the shortest
// copy of the first implode writers' rule and of the later rule, by the unzek program, and by
// 7-Zip, Info-ZIP unzip and hwzip, each of which must give back the bytes. As chosen, no
// entry is larger than without --implode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "creator/archive_output.h"
#include "creator/creator_driver.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/implode/implode_encoder.h"
#include "creator/shrink/voravi.h"
#include "creator/test_hooks.h"
#include "extractor/decode/unimplode.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/extractor_fixture.h"
#include "support/prose.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string unzekPath = UNZEK_PATH;
const std::string sevenZipPath = "/usr/bin/7zz";
const std::string unzipPath = "/usr/bin/unzip";
const std::string hwzipPath = std::string(PEERS_DIR) + "/hwzip";

bool Installed(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

struct Content {
    std::string name;
    std::string bytes;
};

std::string Words(size_t count, uint32_t seed) {
    const char* words[] = {"imploded ", "shrunk ", "the ",   "archive ", "of ",  "a ",    "DOS ",
                           "machine ",  "reads ",  "every ", "file ",    "\r\n", "1990 ", "and "};
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 14];
    }
    return text;
}

// Machine code: the first bytes of the unzek program itself.
std::string ProgramBytes(size_t count) {
    std::ifstream in(unzekPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.substr(0, count);
}

// Stretches repeated from exactly as far back as each window reaches, and one byte farther.
std::string AtTheWindowsEdges() {
    std::string data = Random(30000, 11);
    for (size_t distance : {4096u, 4097u, 8192u, 8193u}) {
        size_t at = 10000 + distance;
        data.replace(at, 300, data, at - distance, 300);
    }
    return data;
}

std::vector<Content> Contents() {
    return {
        {"EMPTY.DAT", ""},
        {"ONE.DAT", "A"},
        {"TWO.DAT", "AB"},
        {"RUN.DAT", std::string(5000, 'x')},
        {"RUNS.DAT", Words(300, 1) + std::string(700, '\0') + Words(300, 2) +
                         std::string(321, '-') + std::string(322, '=')},
        {"NOISE.BIN", Random(20000, 3)},
        {"WORDS.TXT", Words(40000, 4)},
        {"PROSE.TXT", Prose(20000, 12)},
        {"PROGRAM.BIN", ProgramBytes(150000)},
        {"EDGES.BIN", AtTheWindowsEdges()},
        // Past the buffer's size many times, and past 65536 positions of the tables.
        {"LONG.TXT", Words(30000, 5) + Random(100000, 6) + Words(30000, 5)},
    };
}

struct Mode {
    std::string name;
    bool forced;
    uint16_t flags;
    ImplodeParse parse;
};

const Mode modes[] = {
    {"as chosen", false, 0, ImplodeParse::optimal},
    {"4K two trees, greedy", true, 0x0000, ImplodeParse::greedy},
    {"4K two trees, lazy", true, 0x0000, ImplodeParse::lazy},
    {"4K two trees, optimal", true, 0x0000, ImplodeParse::optimal},
    {"8K three trees, greedy", true, 0x0006, ImplodeParse::greedy},
    {"8K three trees, lazy", true, 0x0006, ImplodeParse::lazy},
    {"8K three trees, optimal", true, 0x0006, ImplodeParse::optimal},
};

struct Made {
    std::string archive;
    uint64_t estimatedSize = 0;  // of the variant chosen, as the counting pass counted it
    bool countedWhole = false;   // and exact for the greedy parse
};

// zekpak's writer in this process, with --implode or without, on the one file of `dir`.
Made MakeArchive(const TempDir& dir, const Content& content, const Mode& mode,
                 bool implode = true) {
    ScopedChdir chdir(dir.Path());
    dir.Write(content.name, content.bytes);
    // One time for every archive made of it: two made a second apart must still compare equal.
    dir.SetModified(content.name, 674487910);
    ResetDosMachine();
    ResetCreatorState();
    if (mode.forced) {
        ForceImplode(mode.flags, mode.parse);
    }
    creatorSettings.archiveName = "ARC.ZIP";
    creatorSettings.fileSpecs[0] = Text255(content.name);
    creatorSettings.fileSpecCount = 1;
    creatorSettings.implode = implode;
    BuildFileList();
    AllocCreatorBuffers();
    AllocVoraviTables();
    AllocImplodeTables();
    ProcessFileList();
    FreeCreatorBuffers();
    FreeVoraviTables();
    FreeImplodeTables();
    Made made{dir.Read("ARC.ZIP"), implodeEncoder.estimatedSize, implodeEncoder.countedWhole};
    ResetCreatorState();
    ResetDosMachine();
    return made;
}

class ImplodeRoundTrip : public ExtractorTest {
protected:
    // The entry's data through one reading of Unimplode with the given shortest copy, as unzek
    // decodes it.
    std::string Decode(const std::string& data, uint16_t flags, const std::string& content,
                       uint8_t minMatch) {
        StartEntry({6, data, static_cast<int32_t>(content.size()), flags, Crc32Of(content)});
        EXPECT_TRUE(AllocUnimplodeTables());
        StartUnimplodeReading(minMatch, false);
        UnimplodeReading();
        FreeUnimplodeTables();
        return Output();
    }

    void CheckOtherReaders(const std::string& archive, const Content& content) {
        TempDir out;
        out.Write("ARC.ZIP", archive);
        out.MakeDir("OUT");
        RunResult unzek = RunProgram(unzekPath, {"ARC.ZIP", "OUT"}, "", out.Path());
        EXPECT_EQ(unzek.exitCode, 0) << unzek.output;
        EXPECT_TRUE(out.Read("OUT/" + content.name) == content.bytes) << "unzek's bytes differ";
        if (Installed(sevenZipPath)) {
            RunResult seven = RunProgram(sevenZipPath, {"t", "ARC.ZIP"}, "", out.Path());
            EXPECT_EQ(seven.exitCode, 0) << seven.output;
            EXPECT_NE(seven.output.find("Everything is Ok"), std::string::npos) << seven.output;
        }
        if (Installed(unzipPath)) {
            RunResult unzip = RunProgram(unzipPath, {"-t", "ARC.ZIP"}, "", out.Path());
            EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
            EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
        }
        if (Installed(hwzipPath)) {
            out.MakeDir("HW");
            RunResult hwzip =
                RunProgram(hwzipPath, {"extract", "../ARC.ZIP"}, "", out.PathOf("HW"));
            EXPECT_EQ(hwzip.exitCode, 0) << hwzip.output;
            EXPECT_TRUE(out.Read("HW/" + content.name) == content.bytes) << "hwzip's bytes differ";
        }
    }
};

}  // namespace

TEST_F(ImplodeRoundTrip, EveryContentInEveryVariantReadsBackUnderBothRulesAndByEveryReader) {
    if (!Installed(sevenZipPath) || !Installed(unzipPath)) {
        GTEST_SKIP() << "7zz (Debian package 7zip) and unzip are needed as oracles";
    }
    if (!Installed(hwzipPath)) {
        std::cerr << "hwzip is not at " << hwzipPath << ": it is left out\n";
    }
    for (const Content& content : Contents()) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(content.name + ", " + mode.name);
            TempDir work;
            Made made = MakeArchive(work, content, mode);
            const std::string& archive = made.archive;
            ASSERT_GE(archive.size(), 30u + content.name.size());
            uint16_t method = Get16(archive, 8);
            uint16_t flags = Get16(archive, 6);
            uint32_t compressedSize = Get32(archive, 18);
            EXPECT_EQ(Get16(archive, 4), 10) << "version needed";
            EXPECT_EQ(Get32(archive, 14), Crc32Of(content.bytes));
            EXPECT_EQ(Get32(archive, 22), content.bytes.size());
            if (mode.forced) {
                ASSERT_EQ(method, 6);
                EXPECT_EQ(flags, mode.flags);
                if (mode.parse == ImplodeParse::greedy && made.countedWhole) {
                    EXPECT_EQ(compressedSize, made.estimatedSize) << "greedy: exactly as counted";
                }
            } else {
                // Never larger than without the option; shrunk data are the same bytes.
                TempDir plainWork;
                std::string plain = MakeArchive(plainWork, content, mode, false).archive;
                uint32_t plainSize = Get32(plain, 18);
                EXPECT_LE(compressedSize, plainSize);
                if (method == 6) {
                    EXPECT_LT(compressedSize, content.bytes.size());
                } else {
                    EXPECT_EQ(flags, 0);
                    EXPECT_EQ(method, Get16(plain, 8));
                    EXPECT_TRUE(archive == plain);
                }
            }
            if (method == 6) {
                std::string data = archive.substr(30 + content.name.size(), compressedSize);
                // The first writers' rule takes the shortest copy from the window, the later
                // one from the tree count: for these two variants both give the same.
                uint8_t byWindow = DictionaryMinMatch(flags);
                uint8_t byTrees = (flags & 0x0004) != 0 ? 3 : 2;
                EXPECT_EQ(byWindow, byTrees);
                EXPECT_TRUE(Decode(data, flags, content.bytes, byWindow) == content.bytes);
                EXPECT_TRUE(Decode(data, flags, content.bytes, byTrees) == content.bytes);
            }
            CheckOtherReaders(archive, content);
        }
    }
}

// Without the hook, each file takes its smallest form: prose is imploded with three trees,
// noise is stored, and the one-byte file too; a long run of one byte is shrunk, which
// copies of at most 321 bytes cannot match.
TEST_F(ImplodeRoundTrip, AsChosenEachFileTakesItsSmallestForm) {
    struct Expect {
        Content content;
        uint16_t method;
    };
    const Expect expects[] = {
        {{"TEXT.TXT", Prose(20000, 7)}, 6},
        {{"NOISE.BIN", Random(5000, 8)}, 0},
        {{"ONE.DAT", "x"}, 0},
        {{"RUN.DAT", std::string(200000, 'r')}, 1},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.content.name);
        TempDir work;
        Made made = MakeArchive(work, e.content, modes[0]);
        EXPECT_EQ(Get16(made.archive, 8), e.method);
        EXPECT_EQ(Get16(made.archive, 6), e.method == 6 ? 0x0006 : 0);
    }
}
