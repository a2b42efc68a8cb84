// zekpak --implode as a user runs it: the option before the archive's name, each file in its
// smallest form with the usual "Processing " line and a figure from the entry's final sizes,
// and the headers of imploded entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/program_texts.h"
#include "support/random_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string zekpakPath = ZEKPAK_PATH;

// Lines of a report whose words come from a small vocabulary, most of them common.
std::string Report(size_t lines) {
    const char* words[] = {"disk",   "archive", "imploded", "the",   "of",  "copy", "window",
                           "reader", "machine", "files",    "every", "one", "DOS",  "shrunk"};
    std::string text;
    uint32_t seed = 5;
    for (size_t line = 0; line < lines; ++line) {
        for (int w = 0; w < 9; ++w) {
            seed = seed * 1103515245u + 12345u;
            uint32_t pick = (seed >> 16) % 196;
            text += words[pick * pick / 196 / 14];
            text += w == 8 ? "\r\n" : " ";
        }
        text += "Line " + std::to_string(line) + ".\r\n";
    }
    return text;
}

struct LocalEntry {
    std::string name;
    uint16_t versionNeeded, flags, method;
    uint32_t compressedSize, uncompressedSize;
    size_t offset;
};

std::vector<LocalEntry> LocalEntries(const std::string& archive) {
    std::vector<LocalEntry> entries;
    size_t at = 0;
    while (at + 30 <= archive.size() && archive.compare(at, 4, "PK\x03\x04") == 0) {
        LocalEntry e{archive.substr(at + 30, Get16(archive, at + 26)),
                     Get16(archive, at + 4),
                     Get16(archive, at + 6),
                     Get16(archive, at + 8),
                     Get32(archive, at + 18),
                     Get32(archive, at + 22),
                     at};
        entries.push_back(e);
        at += 30 + e.name.size() + e.compressedSize;
    }
    return entries;
}

// The figure as the "Processing " line shows it: 100 x saved / size, halves away from zero.
int Figure(const LocalEntry& e) {
    if (e.uncompressedSize == 0) {
        return 0;
    }
    return static_cast<int>(
        (200 * (uint64_t{e.uncompressedSize} - e.compressedSize) + e.uncompressedSize) /
        (2 * uint64_t{e.uncompressedSize}));
}

}  // namespace

TEST(ZekpakImplode, EachFileInItsSmallestFormWithItsLine) {
    TempDir dir;
    dir.Write("REPORT.TXT", Report(400));
    dir.Write("NOISE.BIN", Random(3000, 9));
    dir.Write("EMPTY.DAT", "");
    dir.Write("RUN.DAT", std::string(100000, 'r'));
    RunResult run = RunProgram(zekpakPath, {"--implode", "arc"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner +
                              "Processing EMPTY.DAT ...... done (compression =  0%)\r\n"
                              "Processing NOISE.BIN ...... done (compression =  0%)\r\n"
                              "Processing REPORT.TXT ..... done (compression = 81%)\r\n"
                              "Processing RUN.DAT ........ done (compression = 99%)\r\n");
    EXPECT_EQ(run.exitCode, 0);
    std::string archive = dir.Read("ARC.ZEK");
    std::vector<LocalEntry> entries = LocalEntries(archive);
    ASSERT_EQ(entries.size(), 4u);
    const uint16_t methods[] = {0, 0, 6, 1};
    for (size_t i = 0; i < entries.size(); ++i) {
        const LocalEntry& e = entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.method, methods[i]);
        EXPECT_EQ(e.versionNeeded, 10);
        EXPECT_EQ(e.flags, e.method == 6 ? 0x0006 : 0);
        std::string line = "Processing " + e.name;
        size_t shown = run.output.find(line);
        ASSERT_NE(shown, std::string::npos);
        std::string figure = std::to_string(Figure(e));
        EXPECT_EQ(run.output.substr(run.output.find("= ", shown) + 2, 2),
                  figure.size() == 1 ? " " + figure : figure)
            << "the figure is the entry's own";
    }
    // The central header repeats the local one; "version made by" is the version needed.
    size_t central = entries.back().offset + 30 + 7 + entries.back().compressedSize;
    central += 3 * 46 + 9 + 9 + 10;  // the headers of EMPTY.DAT, NOISE.BIN and REPORT.TXT
    ASSERT_EQ(archive.compare(central - 46 - 10, 4, "PK\x01\x02"), 0);
    size_t report = central - 46 - 10;
    EXPECT_EQ(Get16(archive, report + 4), 10);
    EXPECT_EQ(Get16(archive, report + 6), 10);
    EXPECT_EQ(Get16(archive, report + 8), 0x0006);
    EXPECT_EQ(Get16(archive, report + 10), 6);
    EXPECT_EQ(archive.substr(report + 46, 10), "REPORT.TXT");
}

// Without the option the same files give what zekpak always wrote: shrunk and stored.
TEST(ZekpakImplode, WithoutTheOptionNothingIsImploded) {
    TempDir dir;
    dir.Write("REPORT.TXT", Report(400));
    RunResult run = RunProgram(zekpakPath, {"arc"}, "", dir.Path());
    EXPECT_EQ(run.output,
              zekpakBanner + "Processing REPORT.TXT ..... done (compression = 78%)\r\n");
    std::vector<LocalEntry> entries = LocalEntries(dir.Read("ARC.ZEK"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].method, 1);
    EXPECT_EQ(entries[0].flags, 0);
}

TEST(ZekpakImplode, TheOptionAloneShowsTheUsage) {
    TempDir dir;
    RunResult run = RunProgram(zekpakPath, {"--implode"}, "", dir.Path());
    EXPECT_EQ(run.output, zekpakBanner + zekpakUsage);
    EXPECT_EQ(run.exitCode, 255);
}

// The option does not count among the 21 parameters.
TEST(ZekpakImplode, TheArchiveAndTwentyFilespecsFollowTheOption) {
    TempDir dir;
    dir.Write("A.TXT", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    std::vector<std::string> args(22, "A.TXT");
    args[0] = "--implode";
    args[1] = "ARC";
    RunResult run = RunProgram(zekpakPath, args, "", dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    args.push_back("A.TXT");
    run = RunProgram(zekpakPath, args, "y\n", dir.Path());
    EXPECT_EQ(run.exitCode, 255);
}
